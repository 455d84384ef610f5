// Times `quorvane-list --layout 4` on a tree of small files against find printing the same
// facts, in the same run, and takes quorvane-list's peak memory.
//
//   listing_bench [--folders N] [--files-per-folder N] [--repeat N] [--list-exe PATH]

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_support.h"
#include "folders/add_folder_command.h"
#include "platform/object_factory.h"
#include "platform/real_file_system.h"

namespace {

using namespace quorvane;
using namespace quorvane::bench;

constexpr double kMaxRatio = 3.0;
constexpr double kMemoryLimitBytes = 150e6;

std::string numbered(const char* format, int n) {
    char text[64];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

// Folders d0000... each with files f00000.txt... of 0 to 99 bytes; returns the folders.
std::vector<std::string> makeTree(const std::string& top, int folders, int filesPerFolder) {
    const std::string content(100, 'x');
    std::vector<std::string> paths;
    int n = 0;
    for (int d = 0; d < folders; ++d) {
        const std::string folder = top + "/" + numbered("d%04d", d);
        if (mkdir(folder.c_str(), 0755) != 0) {
            throw std::runtime_error("cannot create " + folder);
        }
        for (int f = 0; f < filesPerFolder; ++f, ++n) {
            const std::string file = folder + "/" + numbered("f%05d.txt", n);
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

// Whether the folder walk below a chosen folder has landed: it then finds every folder.
bool walkerFindsAll(const std::string& top, std::size_t folders) {
    ObjectFactory factory;
    factory.registerFileSystem(kFileSystemClass, [] { return std::make_unique<RealFileSystem>(); });
    NoEvents events;
    CountingReporter reporter;
    WalkContext context{factory, events, reporter};
    return CollectFolderRows(top, context).size() == folders + 1 && reporter.count == 0;
}

std::string argument(int argc, char** argv, const char* name, const std::string& fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return argv[i + 1];
        }
    }
    return fallback;
}

struct Series {
    Series(std::string l, std::vector<std::string> a) : label(std::move(l)), argv(std::move(a)) {}

    std::string label;
    std::vector<std::string> argv;
    std::string stdoutPath = "/dev/null";
    std::vector<double> wall, cpu;
    long maxRssKiB = 0;

    void run(const std::string& removeAfter) {
        const ChildResult r = runChild(argv, stdoutPath);
        if (r.exitCode != 0) {
            throw std::runtime_error(label + " exited with " + std::to_string(r.exitCode));
        }
        wall.push_back(r.wallSeconds);
        cpu.push_back(r.cpuSeconds);
        maxRssKiB = std::max(maxRssKiB, r.maxRssKiB);
        if (!removeAfter.empty()) {
            std::filesystem::remove(removeAfter);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int folders = std::stoi(argument(argc, argv, "--folders", "1000"));
    const int perFolder = std::stoi(argument(argc, argv, "--files-per-folder", "100"));
    const int repeat = std::stoi(argument(argc, argv, "--repeat", "5"));
    const std::string listExe = argument(argc, argv, "--list-exe", QUORVANE_LIST_EXE);
    try {
        ScratchDir dir("quorvane-listing-bench");
        const std::string top = dir / "tree";
        const std::string output = dir / "list.xlsx";
        mkdir(top.c_str(), 0755);
        auto start = Clock::now();
        const auto folderPaths = makeTree(top, folders, perFolder);
        const double makeSeconds = secondsSince(start);

        const bool walk = walkerFindsAll(top, folderPaths.size());
        Series find{"find -printf",
                    {"find", top, "-type", "f", "-printf", "%h\t%f\t%s\t%TY-%Tm-%Td %TT\n"}};
        std::vector<std::string> listArgs = {listExe, "--quiet", "--output", output};
        if (walk) {
            listArgs.push_back(top);
        } else {
            listArgs.push_back("--no-subfolders");
            listArgs.insert(listArgs.end(), folderPaths.begin(), folderPaths.end());
        }
        Series layout4{"quorvane-list --layout 4", listArgs};
        layout4.argv.insert(layout4.argv.begin() + 1, {"--layout", "4"});
        Series layout1{"quorvane-list --layout 1", listArgs};
        layout1.argv.insert(layout1.argv.begin() + 1, {"--layout", "1"});

        // Warm the cache, and check that find sees every file.
        find.stdoutPath = dir / "find.txt";
        find.run("");
        std::ifstream printed(find.stdoutPath);
        const auto lines = std::count(std::istreambuf_iterator<char>(printed),
                                      std::istreambuf_iterator<char>(), '\n');
        if (lines != static_cast<long>(folders) * perFolder) {
            throw std::runtime_error("find printed " + std::to_string(lines) + " lines");
        }
        std::filesystem::remove(find.stdoutPath);
        find.stdoutPath = "/dev/null";
        layout4.run(output);
        layout1.run(output);
        find.wall.clear(), find.cpu.clear();
        layout4.wall.clear(), layout4.cpu.clear();
        layout1.wall.clear(), layout1.cpu.clear();

        for (int i = 0; i < repeat; ++i) {
            find.run("");
            layout4.run(output);
            layout1.run(output);
        }

        const double findWall = median(find.wall), findCpu = median(find.cpu);
        std::printf("listing_bench: %d files in %d folders (made in %.1f s), %s\n",
                    folders * perFolder, folders, makeSeconds,
                    walk ? "the top folder with its subfolders"
                         : "the folders given one by one with --no-subfolders (no folder walk "
                           "yet)");
        std::printf("warm cache, %d runs each, interleaved; medians; ratios against find\n\n",
                    repeat);
        std::printf("%-26s %10s %10s %10s %10s %10s %10s\n", "command", "wall s", "min s", "ratio",
                    "cpu s", "ratio", "peak MB");
        for (const Series* s : {&find, &layout4, &layout1}) {
            const double wall = median(s->wall), cpu = median(s->cpu);
            std::printf("%-26s %10.3f %10.3f %9.2fx %10.3f %9.2fx %10.1f\n", s->label.c_str(), wall,
                        *std::min_element(s->wall.begin(), s->wall.end()), wall / findWall, cpu,
                        cpu / findCpu, s->maxRssKiB * 1024 / 1e6);
        }
        const double ratio = median(layout4.wall) / findWall;
        const double peak = layout4.maxRssKiB * 1024.0;
        const bool ratioOk = ratio <= kMaxRatio;
        const bool memoryOk = peak < kMemoryLimitBytes;
        std::printf("\nlayout 4 against find: %.2fx (goal at most %.0fx) ... %s\n", ratio,
                    kMaxRatio, ratioOk ? "PASS" : "FAIL");
        std::printf(
            "layout 4 peak memory: %.1f MB, wait4 maxrss, this process %.1f MB "
            "included (goal under %.0f MB) ... %s\n",
            peak / 1e6, peakMemoryKiB() * 1024 / 1e6, kMemoryLimitBytes / 1e6,
            memoryOk ? "PASS" : "FAIL");
        return ratioOk && memoryOk ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "listing_bench: " << e.what() << "\n";
        return 2;
    }
}
