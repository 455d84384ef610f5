#pragma once

// Helpers the benchmarks share: a scratch folder, medians, and child processes with their
// own time and peak memory.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "listing/error_report.h"
#include "ui/controls.h"

namespace quorvane::bench {

// The walk and the run with nobody to repaint and nobody to read reports.
class NoEvents : public EventPump {
  public:
    void processEvents() override {}
};

class CountingReporter : public ErrorReporter {
  public:
    void report(const std::string&) override { ++count; }
    int count = 0;
};

// The value after `--name` on the command line, or `fallback`.
inline std::string argument(int argc, char** argv, const char* name, const std::string& fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return argv[i + 1];
        }
    }
    return fallback;
}

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU time of this process (user and system), less disturbed than wall time on a shared
// machine.
inline double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Wall and CPU seconds of one piece of work.
struct Timing {
    double wall = 0;
    double cpu = 0;
};

class Stopwatch {
  public:
    Timing elapsed() const { return {secondsSince(wall_), processCpuSeconds() - cpu_}; }

  private:
    Clock::time_point wall_ = Clock::now();
    double cpu_ = processCpuSeconds();
};

inline double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline void makeFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0) {
        throw std::runtime_error("cannot create " + path);
    }
}

// `fanOut[0]` folders below `top`, `fanOut[1]` below each of those, and so on; returns how
// many it made.
inline std::size_t makeTree(const std::string& top, const std::vector<int>& fanOut,
                            std::size_t level = 0) {
    if (level == fanOut.size()) {
        return 0;
    }
    std::size_t made = 0;
    char name[16];
    for (int i = 0; i < fanOut[level]; ++i) {
        std::snprintf(name, sizeof name, "d%04d", i);
        const std::string folder = top + "/" + name;
        makeFolder(folder);
        made += 1 + makeTree(folder, fanOut, level + 1);
    }
    return made;
}

// `folders` folders below `top`, d0000..., each with `filesPerFolder` files f0000000.txt...
// of 0 to 99 bytes numbered across the tree; returns the folders.
inline std::vector<std::string> makeFileTree(const std::string& top, int folders,
                                             int filesPerFolder) {
    const std::string content(100, 'x');
    std::vector<std::string> paths;
    char name[32];
    int n = 0;
    for (int d = 0; d < folders; ++d) {
        std::snprintf(name, sizeof name, "/d%04d", d);
        const std::string folder = top + name;
        makeFolder(folder);
        for (int f = 0; f < filesPerFolder; ++f, ++n) {
            std::snprintf(name, sizeof name, "/f%07d.txt", n);
            const std::string file = folder + name;
            const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            const auto size = static_cast<std::size_t>(n % 100);
            if (fd < 0 || write(fd, content.data(), size) != static_cast<ssize_t>(size)) {
                throw std::runtime_error("cannot write " + file);
            }
            close(fd);
        }
        paths.push_back(folder);
    }
    return paths;
}

// Where big trees go: memory when the machine offers it, so the disk does not set the pace.
inline std::string fastScratchParent() {
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0) {
        return "/dev/shm";
    }
    return std::filesystem::temp_directory_path().string();
}

// A fresh folder below `parent` (the temporary folder by default), removed with everything
// in it.
class ScratchDir {
  public:
    explicit ScratchDir(const std::string& prefix, const std::string& parent = "") {
        std::string pattern = ((parent.empty() ? std::filesystem::temp_directory_path()
                                               : std::filesystem::path(parent)) /
                               (prefix + "-XXXXXX"))
                                  .string();
        if (!mkdtemp(pattern.data())) {
            throw std::runtime_error("cannot create a folder in the temporary folder");
        }
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Peak resident memory of this process so far, in KiB (VmHWM).
inline long peakMemoryKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

struct ChildResult {
    int exitCode = -1;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    // ru_maxrss of the child. The kernel counts the pages it shared with this process
    // before exec, so it is an upper bound: at least our own resident size at the fork.
    long maxRssKiB = 0;
    std::string output;
};

// Runs `argv` (looked up in PATH) with standard output to `stdoutPath` ("" = captured into
// `output`), standard error inherited, and waits for it.
inline ChildResult runChild(const std::vector<std::string>& argv,
                            const std::string& stdoutPath = "") {
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    if (stdoutPath.empty() && pipe(pipeFds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        const int fd = stdoutPath.empty()
                           ? pipeFds[1]
                           : open(stdoutPath.c_str(), O_WRONLY | O_TRUNC | O_CREAT, 0644);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) {
            _exit(126);
        }
        if (stdoutPath.empty()) {
            close(pipeFds[0]);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    ChildResult result;
    if (stdoutPath.empty()) {
        close(pipeFds[1]);
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
            result.output.append(buffer, static_cast<std::size_t>(n));
        }
        close(pipeFds[0]);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        throw std::runtime_error("wait4 failed");
    }
    result.wallSeconds = secondsSince(start);
    const auto toSeconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    result.cpuSeconds = toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
    result.maxRssKiB = usage.ru_maxrss;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

inline std::string selfExecutable() {
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        throw std::runtime_error("cannot find this program's path");
    }
    return path.string();
}

}  // namespace quorvane::bench
