// Times quorvane-list on trees shaped like a system's rather than flat, against find in the
// same run:
//
// - `--columns path --format csv -o -` against `find TREE` (names only);
// - `--columns path,size,modified --format csv -o -` against
//   `TZ=UTC find TREE -printf '%p,%s,%T@\n'` (one stat a file), and against `fdfind -HIu`
//   (names only, folders read in parallel) where Debian's fd-find is installed;
//
// on a generated tree with the shape of /usr (about eight files a folder, most folders
// several levels down, 7% of the entries symbolic links, some leading outside), and on /usr
// itself, read-only. Each pair runs with a warm cache and then, where this process may drop
// the page cache (root), with it dropped before every run.
//
//   system_tree_bench [--files 20000] [--folders 2500] [--depth 8] [--link-percent 7]
//                     [--seed 20261213] [--system-dir /usr] [--cache warm|cold|both]
//                     [--repeat 5] [--cold-repeat 3] [--root DIR]
//
// The generated tree goes to the temporary folder (--root to choose), on disk, so the cold
// runs read it back from there; --system-dir none leaves out the system folder.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "shaped_tree.h"

namespace {

using namespace quorvane::bench;

struct Series {
    Series(std::string l, std::vector<std::string> a) : label(std::move(l)), argv(std::move(a)) {}

    std::string label;
    std::vector<std::string> argv;
    std::vector<double> wall, cpu;
    std::size_t lines = 0;
    int exitCode = 0;

    void run() {
        const ChildResult r = runChild(argv, "/dev/null");
        check(r);
        wall.push_back(r.wallSeconds);
        cpu.push_back(r.cpuSeconds);
    }
    // One run that keeps the output, to count what each lists.
    void countLines() {
        const ChildResult r = runChild(argv);
        check(r);
        lines = static_cast<std::size_t>(std::count(r.output.begin(), r.output.end(), '\n'));
    }
    void check(const ChildResult& r) {
        // 1 is quorvane-list's "some entries could not be read", which a system folder may
        // hold; the rest of the list is still written.
        const bool list = std::find(argv.begin(), argv.end(), QUORVANE_LIST_EXE) != argv.end();
        if (r.exitCode != 0 && !(list && r.exitCode == 1)) {
            throw std::runtime_error(label + " exited with " + std::to_string(r.exitCode));
        }
        exitCode = r.exitCode;
    }
};

std::vector<std::string> listArgs(const std::string& columns, const std::string& top) {
    return {"env",      "TZ=UTC",    QUORVANE_LIST_EXE,
            "--quiet",  "--columns", columns,
            "--format", "csv",       "-o",
            "-",        top};
}

std::vector<Series> pairs(const std::string& top) {
    std::vector<Series> series = {
        {"find TREE", {"find", top}},
        {"--columns path --format csv -o -", listArgs("path", top)},
        {"TZ=UTC find -printf '%p,%s,%T@\\n'",
         {"env", "TZ=UTC", "find", top, "-printf", "%p,%s,%T@\\n"}},
        {"--columns path,size,modified --format csv", listArgs("path,size,modified", top)},
    };
    // A walker that reads folders in parallel, names only (Debian's fd-find), where present.
    if (access("/usr/bin/fdfind", X_OK) == 0) {
        series.push_back({"fdfind -HIu . TREE (names, parallel)", {"fdfind", "-HIu", ".", top}});
    }
    return series;
}

// "" when the page cache can be dropped here, else why not.
std::string whyNoDrop() {
    if (geteuid() != 0) {
        return "not root";
    }
    const int fd = open("/proc/sys/vm/drop_caches", O_WRONLY);
    if (fd < 0) {
        return std::string("/proc/sys/vm/drop_caches: ") + std::strerror(errno);
    }
    close(fd);
    return "";
}

void dropCaches() {
    sync();
    const int fd = open("/proc/sys/vm/drop_caches", O_WRONLY);
    if (fd < 0 || write(fd, "3", 1) != 1) {
        throw std::runtime_error(std::string("cannot drop the page cache: ") +
                                 std::strerror(errno));
    }
    close(fd);
}

void runRounds(std::vector<Series>& series, int repeat, bool cold) {
    for (int i = 0; i < repeat; ++i) {
        for (auto& s : series) {
            if (cold) {
                dropCaches();
            }
            s.run();
        }
    }
}

void printTable(const std::vector<Series>& series) {
    std::printf("  %-42s %8s %8s %8s %8s %8s\n", "command", "lines", "wall s", "min s", "cpu s",
                "ratio");
    for (std::size_t i = 0; i < series.size(); ++i) {
        const Series& s = series[i];
        const Series& ref = series[i - i % 2];
        std::printf("  %-42s %8zu %8.3f %8.3f %8.3f %7.2fx%s\n", s.label.c_str(), s.lines,
                    median(s.wall), *std::min_element(s.wall.begin(), s.wall.end()), median(s.cpu),
                    median(s.wall) / median(ref.wall),
                    s.exitCode ? " (exit 1: some entries unreadable)" : "");
    }
    std::printf("  ratio: names %.2fx find, names+size+modified %.2fx find -printf (wall)\n",
                median(series[1].wall) / median(series[0].wall),
                median(series[3].wall) / median(series[2].wall));
    if (series.size() > 4) {
        std::printf("  names+size+modified %.2fx fdfind's names (wall)\n",
                    median(series[3].wall) / median(series[4].wall));
    }
}

void benchTree(const std::string& label, const std::string& top, const std::string& cache,
               int repeat, int coldRepeat) {
    std::printf("\n%s: %s\n", label.c_str(), top.c_str());
    if (cache != "cold") {
        auto series = pairs(top);
        for (auto& s : series) {
            s.countLines();  // and warms the cache
        }
        runRounds(series, repeat, false);
        std::printf(" warm cache, %d rounds, interleaved; medians\n", repeat);
        printTable(series);
    }
    if (cache != "warm") {
        const std::string why = whyNoDrop();
        if (!why.empty()) {
            std::printf(" cold cache: skipped (%s)\n", why.c_str());
            return;
        }
        auto series = pairs(top);
        for (auto& s : series) {
            s.countLines();
        }
        runRounds(series, coldRepeat, true);
        std::printf(" cold cache (dropped before every run), %d rounds, interleaved; medians\n",
                    coldRepeat);
        printTable(series);
    }
}

}  // namespace

int main(int argc, char** argv) {
    TreeShape shape;
    shape.files = std::stoi(argument(argc, argv, "--files", "20000"));
    shape.folders = std::stoi(argument(argc, argv, "--folders", "2500"));
    shape.maxDepth = std::stoi(argument(argc, argv, "--depth", "8"));
    shape.linkPercent = std::stod(argument(argc, argv, "--link-percent", "7"));
    shape.seed = std::stoull(argument(argc, argv, "--seed", "20261213"));
    const std::string systemDir = argument(argc, argv, "--system-dir", "/usr");
    const std::string cache = argument(argc, argv, "--cache", "both");
    const int repeat = std::stoi(argument(argc, argv, "--repeat", "5"));
    const int coldRepeat = std::stoi(argument(argc, argv, "--cold-repeat", "3"));
    const std::string root =
        argument(argc, argv, "--root", std::filesystem::temp_directory_path().string());
    if (cache != "warm" && cache != "cold" && cache != "both") {
        std::cerr << "system_tree_bench: --cache is warm, cold or both\n";
        return 2;
    }
    try {
        ScratchDir dir("quorvane-system-tree-bench", root);
        const std::string top = dir / "tree";
        makeFolder(top);
        const auto start = Clock::now();
        const TreeCounts counts = makeShapedTree(top, dir / "outside", shape);
        std::printf("system_tree_bench: generated tree (seed %llu) made in %.1f s: ",
                    static_cast<unsigned long long>(shape.seed), secondsSince(start));
        printTreeCounts(counts);
        benchTree("generated tree", top, cache, repeat, coldRepeat);
        std::error_code ec;
        if (systemDir != "none" && std::filesystem::is_directory(systemDir, ec)) {
            benchTree("system folder", systemDir, cache, repeat, coldRepeat);
        } else if (systemDir != "none") {
            std::printf("\nsystem folder: skipped (%s is not a folder)\n", systemDir.c_str());
        }
        std::printf(
            "\n(lines: find prints folders and links as well as files; quorvane-list prints "
            "a header and the files, following links to folders outside the tree)\n");
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "system_tree_bench: " << e.what() << "\n";
        return 2;
    }
}
