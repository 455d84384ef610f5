// Times quorvane-list on a stand-in for a network share: slow_share_fs serves a generated
// tree (20,000 files in 2,000 folders, shaped like a system's, without links) read-only
// through FUSE, waiting 1 ms on every lookup, folder read and stat. Against
// `TZ=UTC find -printf '%p,%s,%T@\n'` on the same mount, in the same run:
//
//   quorvane-list --columns path,size,modified --format csv -o - MOUNT
//
// and, where the window is built, its own run (window_run: "Add Folder and Subfolders" on
// MOUNT, layout 4, "Start Creating List"); and how many requests each made of the share.
//
//   slow_share_bench [--files 20000] [--folders 2000] [--delay-us 1000]
//                    [--cache-seconds 1] [--repeat 3] [--root DIR]
//
// Needs /dev/fuse and root or fusermount3; says why and stops when it cannot mount. The
// share is unmounted at the end, on failure, on Ctrl-C, and (by the server itself) when
// this program dies.

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "shaped_tree.h"

namespace {

using namespace quorvane::bench;

// What the signal handler needs to take the share down.
volatile sig_atomic_t gServer = 0;
volatile sig_atomic_t gSignal = 0;
char gMountPoint[4096];

bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// "" when a FUSE file system can be mounted here, else why not.
std::string whyNoMount() {
    if (access("/dev/fuse", F_OK) != 0) {
        return "no /dev/fuse";
    }
    // fusermount3 opens it as the user too.
    const int fd = open("/dev/fuse", O_RDWR);
    if (fd < 0) {
        return std::string("/dev/fuse: ") + std::strerror(errno);
    }
    close(fd);
    if (geteuid() != 0 && !onPath("fusermount3")) {
        return "not root and no fusermount3 (Debian package fuse3)";
    }
    return "";
}

bool mounted(const std::string& point) {
    struct stat at {
    }, above{};
    return stat(point.c_str(), &at) == 0 && stat((point + "/..").c_str(), &above) == 0 &&
           at.st_dev != above.st_dev;
}

void unmountNow(const char* point) {
    if (geteuid() == 0) {
        umount2(point, MNT_DETACH);
    }
}

// Takes the share down at once, which ends the command on it with errors, and leaves the
// rest to the unwinding: waits break off (no SA_RESTART) and the next step throws.
void onSignal(int sig) {
    gSignal = sig;
    unmountNow(gMountPoint);
    if (gServer > 0) {
        kill(static_cast<pid_t>(gServer), SIGTERM);
    }
}

void stopIfSignalled() {
    if (gSignal) {
        throw std::runtime_error("stopped by signal " + std::to_string(gSignal));
    }
}

struct CannotMount : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The mounted share; unmounts and waits for the server when it goes.
class Share {
  public:
    Share(const std::string& source, const std::string& point, const std::string& counts,
          long delayUs, double cacheSeconds)
        : point_(point) {
        std::snprintf(gMountPoint, sizeof gMountPoint, "%s", point.c_str());
        const std::vector<std::string> argv = {SLOW_SHARE_EXE,
                                               source,
                                               point,
                                               "-f",
                                               "--delay-us",
                                               std::to_string(delayUs),
                                               "--cache-seconds",
                                               std::to_string(cacheSeconds),
                                               "--counts",
                                               counts};
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        const pid_t parent = getpid();
        server_ = fork();
        if (server_ < 0) {
            throw std::runtime_error("fork failed");
        }
        if (server_ == 0) {
            // The server unmounts on SIGTERM, which it gets if this program dies first.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) {
                _exit(1);
            }
            execv(args[0], args.data());
            _exit(127);
        }
        gServer = server_;
        for (int i = 0; i < 1000 && !mounted(point_); ++i) {
            int status = 0;
            if (waitpid(server_, &status, WNOHANG) == server_) {
                server_ = -1;
                gServer = 0;
                throw CannotMount("the share could not be mounted (server exited with " +
                                  std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128) +
                                  ")");
            }
            usleep(10000);
        }
        if (!mounted(point_)) {
            stop();
            throw CannotMount("the share was not mounted within 10 s");
        }
    }
    ~Share() { stop(); }
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

  private:
    void stop() {
        if (server_ <= 0) {
            return;
        }
        // A plain unmount first, so the server ends its loop; if something still holds the
        // mount, detach it.
        bool done = false;
        for (int i = 0; i < 50 && !done; ++i) {
            if (geteuid() == 0) {
                done = umount2(point_.c_str(), 0) == 0 || errno == EINVAL;
            } else {
                done = fusermount("-u");
            }
            if (!done) {
                usleep(100000);
            }
        }
        if (!done) {
            if (geteuid() == 0) {
                umount2(point_.c_str(), MNT_DETACH);
            } else {
                fusermount("-uz");
            }
        }
        int status = 0;
        for (int i = 0; i < 100; ++i) {
            if (waitpid(server_, &status, WNOHANG) == server_) {
                server_ = -1;
                break;
            }
            if (i == 50) {
                kill(server_, SIGTERM);
            }
            usleep(20000);
        }
        if (server_ > 0) {
            kill(server_, SIGKILL);
            waitpid(server_, &status, 0);
        }
        server_ = -1;
        gServer = 0;
    }

    bool fusermount(const char* how) noexcept {
        try {
            return runChild({"fusermount3", how, point_}, "/dev/null").exitCode == 0;
        } catch (const std::exception&) {
            return false;
        }
    }

    std::string point_;
    pid_t server_ = -1;
};

// The server's request counts, shared through a file.
class Counts {
  public:
    enum { kStat, kOpenDir, kReadDir, kReadLink, kCounts };
    explicit Counts(const std::string& path) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
        if (fd < 0 || ftruncate(fd, sizeof(std::uint64_t) * kCounts) != 0) {
            throw std::runtime_error("cannot make " + path);
        }
        void* map = mmap(nullptr, sizeof(std::uint64_t) * kCounts, PROT_READ, MAP_SHARED, fd, 0);
        close(fd);
        if (map == MAP_FAILED) {
            throw std::runtime_error("cannot map " + path);
        }
        values_ = static_cast<const std::uint64_t*>(map);
    }
    std::vector<std::uint64_t> now() const {
        std::vector<std::uint64_t> v(kCounts);
        for (int i = 0; i < kCounts; ++i) {
            v[i] = __atomic_load_n(&values_[i], __ATOMIC_RELAXED);
        }
        return v;
    }

  private:
    const std::uint64_t* values_ = nullptr;
};

struct Series {
    Series(std::string l, std::vector<std::string> a) : label(std::move(l)), argv(std::move(a)) {}

    std::string label;
    std::vector<std::string> argv;
    std::vector<double> wall, cpu;
    std::size_t lines = 0;
    std::vector<std::uint64_t> requests;  // of the last run

    void run(const Counts& counts, bool keepOutput) {
        stopIfSignalled();
        const auto before = counts.now();
        const ChildResult r = runChild(argv, keepOutput ? "" : "/dev/null");
        if (r.exitCode != 0) {
            throw std::runtime_error(label + " exited with " + std::to_string(r.exitCode));
        }
        const auto after = counts.now();
        requests.clear();
        for (std::size_t i = 0; i < after.size(); ++i) {
            requests.push_back(after[i] - before[i]);
        }
        if (keepOutput) {
            lines = static_cast<std::size_t>(std::count(r.output.begin(), r.output.end(), '\n'));
        } else {
            wall.push_back(r.wallSeconds);
            cpu.push_back(r.cpuSeconds);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    TreeShape shape;
    shape.files = std::stoi(argument(argc, argv, "--files", "20000"));
    shape.folders = std::stoi(argument(argc, argv, "--folders", "2000"));
    shape.linkPercent = 0;
    const long delayUs = std::stol(argument(argc, argv, "--delay-us", "1000"));
    const double cacheSeconds = std::stod(argument(argc, argv, "--cache-seconds", "1"));
    const int repeat = std::stoi(argument(argc, argv, "--repeat", "3"));
    const std::string root = argument(argc, argv, "--root", fastScratchParent());

    const std::string why = whyNoMount();
    if (!why.empty()) {
        std::printf("slow_share_bench: skipped (%s)\n", why.c_str());
        return 0;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(sig, &action, nullptr);
    }
    try {
        ScratchDir dir("quorvane-slow-share-bench", root);
        const std::string source = dir / "source";
        const std::string point = dir / "share";
        makeFolder(source);
        makeFolder(point);
        const auto start = Clock::now();
        const TreeCounts made = makeShapedTree(source, "", shape);
        std::printf("slow_share_bench: generated tree made in %.1f s: ", secondsSince(start));
        printTreeCounts(made);
        stopIfSignalled();

        std::vector<Series> series;
        series.emplace_back(
            "TZ=UTC find -printf '%p,%s,%T@\\n'",
            std::vector<std::string>{"env", "TZ=UTC", "find", point, "-printf", "%p,%s,%T@\\n"});
        series.emplace_back(
            "--columns path,size,modified --format csv",
            std::vector<std::string>{"env", "TZ=UTC", QUORVANE_LIST_EXE, "--quiet", "--columns",
                                     "path,size,modified", "--format", "csv", "-o", "-", point});
#ifdef WINDOW_RUN_EXE
        series.emplace_back(
            "window: Add Folder + Start (layout 4)",
            std::vector<std::string>{WINDOW_RUN_EXE, point, dir / "window-list.xlsx"});
#endif
        {
            const Counts counts(dir / "counts");
            Share share(source, point, dir / "counts", delayUs, cacheSeconds);
            std::printf("served at %s with %.3f ms a request, names and facts kept %g s\n",
                        point.c_str(), delayUs / 1000.0, cacheSeconds);
            std::fflush(stdout);
            for (auto& s : series) {
                s.run(counts, true);
            }
            for (int i = 0; i < repeat; ++i) {
                for (auto& s : series) {
                    // Let what the kernel kept of the last run expire.
                    std::this_thread::sleep_for(std::chrono::duration<double>(cacheSeconds));
                    s.run(counts, false);
                }
            }
        }
        std::printf("%d rounds, interleaved; medians; requests of the last run\n", repeat);
        std::printf("  %-42s %7s %8s %8s %8s %7s %7s %7s %7s\n", "command", "lines", "wall s",
                    "cpu s", "ratio", "stats", "opendir", "readdir", "readlnk");
        const double ref = median(series[0].wall);
        for (const auto& s : series) {
            std::printf("  %-42s %7zu %8.3f %8.3f %7.2fx %7llu %7llu %7llu %7llu\n",
                        s.label.c_str(), s.lines, median(s.wall), median(s.cpu),
                        median(s.wall) / ref,
                        static_cast<unsigned long long>(s.requests[Counts::kStat]),
                        static_cast<unsigned long long>(s.requests[Counts::kOpenDir]),
                        static_cast<unsigned long long>(s.requests[Counts::kReadDir]),
                        static_cast<unsigned long long>(s.requests[Counts::kReadLink]));
        }
        std::printf("  ratio: %.2fx find -printf (wall)\n", median(series[1].wall) / ref);
        if (series.size() > 2) {
            std::printf("  window: %.2fx find -printf (wall)\n", median(series[2].wall) / ref);
        }
        return 0;
    } catch (const CannotMount& e) {
        if (gSignal) {
            return 128 + gSignal;
        }
        std::printf("slow_share_bench: skipped (%s)\n", e.what());
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "slow_share_bench: " << e.what() << "\n";
        return gSignal ? 128 + gSignal : 2;
    }
}
