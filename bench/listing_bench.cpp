// Times `quorvane-list` in each layout on trees of small files against `TZ=UTC find -printf`
// printing the same facts (the walk with one stat per file), and against Python's
// XlsxWriter writing the same four columns, in the same run; and takes each one's peak
// memory. It also times libxlsxwriter alone writing the same rows, without a walk or a stat:
// the part of the time that is the writer's own.
//
//   listing_bench [--files 100000,1000000] [--memory-files 10000] [--files-per-folder 100]
//                 [--repeat N] [--root DIR] [--list-exe PATH]
//
// The trees go to /dev/shm when it exists (--root to choose), so the disk does not set the
// pace; the cache is warm.

#include <sys/stat.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "folders/add_folder_command.h"
#include "listing/object_factory.h"
#include "platform/real_file_system.h"

namespace {

using namespace quorvane;
using namespace quorvane::bench;

// Goals, as ratios of medians from the same run.
constexpr double kMaxRatioToFindBig = 1.3;    // 1,000,000 files and more
// Used when the requested file count is below 1,000,000.
constexpr double kMaxRatioToFindSmall = 1.7;  // fewer
// Layout 4 may take at most a fifth of the Python writer's median wall time.
constexpr double kMaxRatioToPython = 0.2;
// Layouts 1 and 2 do less than 4; a little noise is allowed before they count as slower.
constexpr double kNoiseAllowance = 1.05;
// Layout 3's peak resident memory cap in bytes, printed as 64 MB.
constexpr double kMaxLinkLayoutBytes = 64e6;
// A layout's peak on the big tree divided by its peak on the small tree; a 40 MB base allows at
// most 60 MB.
constexpr double kMaxMemoryGrowth = 1.5;

// Whether the folder walk below a chosen folder finds every folder.
bool walkerFindsAll(const std::string& top, std::size_t folders) {
    ObjectFactory factory;
    factory.registerFileSystem(kFileSystemClass, [] { return std::make_unique<RealFileSystem>(); });
    NoEvents events;
    CountingReporter reporter;
    WalkContext context{factory, events, reporter};
    // The walk returns top as a row too, hence folders + 1. When this check fails, listArgs names
    // each folder with --no-subfolders instead.
    return CollectFolderRows(top, context).size() == folders + 1 && reporter.count == 0;
}

// The rows layout 4 writes for a tree of makeFileTree, written with libxlsxwriter alone as
// quorvane-list writes them (constant memory, a date cell with format 22), to `output`.
int writeAlone(const std::string& output, const std::string& top, int folders, int perFolder) {
    lxw_workbook_options options{};
    // In constant-memory mode libxlsxwriter writes each row out as soon as the next one begins, so
    // the loop fills rows strictly in order, columns 0 to 3.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(output.c_str(), &options);
    if (!workbook) {
        return 1;
    }
    lxw_format* date = workbook_add_format(workbook);
    // Built-in number format 22, a date and time.
    format_set_num_format_index(date, 22);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    // Every row gets the same local time instead of each file's modified time, so the run does no
    // stat.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    lxw_datetime when{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour,        local.tm_min,     static_cast<double>(local.tm_sec)};
    char name[32];
    lxw_row_t row = 0;
    // n counts files across the whole tree, as in makeFileTree, so names and sizes match the tree:
    // with 100 per folder, d0001 holds f0000100.txt to f0000199.txt, with sizes n % 100.
    for (int d = 0, n = 0; d < folders; ++d) {
        std::snprintf(name, sizeof name, "/d%04d", d);
        const std::string folder = top + name;
        for (int f = 0; f < perFolder; ++f, ++n, ++row) {
            std::snprintf(name, sizeof name, "f%07d.txt", n);
            worksheet_write_string(sheet, row, 0, folder.c_str(), nullptr);
            worksheet_write_string(sheet, row, 1, name, nullptr);
            worksheet_write_number(sheet, row, 2, n % 100, nullptr);
            worksheet_write_datetime(sheet, row, 3, &when, date);
        }
    }
    // Any other exit code makes Series::run throw.
    return workbook_close(workbook) == LXW_NO_ERROR ? 0 : 1;
}

std::vector<int> numbers(const std::string& list) {
    std::vector<int> out;
    std::stringstream in(list);
    std::string item;
    // "100000,1000000" yields {100000, 1000000}.
    while (std::getline(in, item, ',')) {
        out.push_back(std::stoi(item));
    }
    return out;
}

struct Series {
    Series(std::string l, std::vector<std::string> a) : label(std::move(l)), argv(std::move(a)) {}

    std::string label;
    std::vector<std::string> argv;
    std::vector<double> wall, cpu;
    long maxRssKiB = 0;

    // Standard output goes to /dev/null. The written file is removed after each run, so the next
    // run never finds it, and the error code swallows the case where no file exists.
    void run(const std::string& removeAfter) {
        const ChildResult r = runChild(argv, "/dev/null");
        if (r.exitCode != 0) {
            throw std::runtime_error(label + " exited with " + std::to_string(r.exitCode));
        }
        wall.push_back(r.wallSeconds);
        cpu.push_back(r.cpuSeconds);
        // The largest peak over all runs is kept.
        maxRssKiB = std::max(maxRssKiB, r.maxRssKiB);
        std::error_code ec;
        std::filesystem::remove(removeAfter, ec);
    }
    double peakBytes() const { return maxRssKiB * 1024.0; }
};

struct Tree {
    std::string top;
    std::vector<std::string> folders;
    bool walk = false;
    int files = 0;
};

// The folder count rounds up, so the tree can hold more files than asked for: 1,050 files at 100
// per folder gives 11 folders and 1,100 files.
Tree makeTree(const ScratchDir& dir, int files, int perFolder) {
    Tree tree;
    // The file count is part of the name, so trees of different sizes never share a folder.
    tree.top = dir / ("tree" + std::to_string(files));
    makeFolder(tree.top);
    tree.folders = makeFileTree(tree.top, (files + perFolder - 1) / perFolder, perFolder);
    tree.files = static_cast<int>(tree.folders.size()) * perFolder;
    tree.walk = walkerFindsAll(tree.top, tree.folders.size());
    return tree;
}

std::vector<std::string> listArgs(const std::string& exe, int layout, const std::string& output,
                                  const Tree& tree) {
    std::vector<std::string> args = {exe,        "--quiet", "--layout", std::to_string(layout),
                                     "--output", output};
    // With a working walk the top folder is given once; otherwise each folder is listed, and
    // because makeFileTree puts files only in its d folders, both forms cover the same files.
    if (tree.walk) {
        args.push_back(tree.top);
    } else {
        args.push_back("--no-subfolders");
        args.insert(args.end(), tree.folders.begin(), tree.folders.end());
    }
    return args;
}

// Peak memory of layouts 1, 2 and 4 on a small tree, the base of the flatness check.
std::map<int, double> smallPeaks(const ScratchDir& dir, int files, int perFolder,
                                 const std::string& exe) {
    const Tree tree = makeTree(dir, files, perFolder);
    const std::string output = dir / "small.xlsx";
    std::map<int, double> peaks;
    for (int layout : {1, 2, 4}) {
        Series s("layout", listArgs(exe, layout, output, tree));
        // Two runs, and peakBytes reports the larger of the two.
        s.run(output);
        s.run(output);
        peaks[layout] = s.peakBytes();
    }
    std::filesystem::remove_all(tree.top);
    return peaks;
}

bool verdict(bool ok) {
    std::printf(" ... %s\n", ok ? "PASS" : "FAIL");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // The "libxlsxwriter alone" series starts this same program with exactly these five arguments,
    // so the writer is timed and measured as a child process, like every other series.
    if (argc == 6 && std::strcmp(argv[1], "--write-alone") == 0) {
        return writeAlone(argv[2], argv[3], std::stoi(argv[4]), std::stoi(argv[5]));
    }
    const auto sizes = numbers(argument(argc, argv, "--files", "100000,1000000"));
    const int memoryFiles = std::stoi(argument(argc, argv, "--memory-files", "10000"));
    const int perFolder = std::stoi(argument(argc, argv, "--files-per-folder", "100"));
    const int repeat = std::stoi(argument(argc, argv, "--repeat", "3"));
    const std::string listExe = argument(argc, argv, "--list-exe", QUORVANE_LIST_EXE);
    const std::string root = argument(argc, argv, "--root", fastScratchParent());
    const std::string python = QUORVANE_BENCH_DIR "/xlsxwriter_reference.py";
    bool allOk = true;
    try {
        ScratchDir dir("quorvane-listing-bench", root);
        const std::string output = dir / "list.xlsx";
        // The small-tree peaks are taken before any big tree exists.
        const auto basePeaks = smallPeaks(dir, memoryFiles, perFolder, listExe);
        std::printf("listing_bench: trees in %s, warm cache, %d rounds, interleaved; medians\n",
                    root.c_str(), repeat);
        for (const int files : sizes) {
            const auto start = Clock::now();
            const Tree tree = makeTree(dir, files, perFolder);
            const double makeSeconds = secondsSince(start);

            std::vector<Series> series;
            series.emplace_back(
                "TZ=UTC find -printf",
                std::vector<std::string>{"env", "TZ=UTC", "find", tree.top, "-type", "f", "-printf",
                                         "%h\t%f\t%s\t%TY-%Tm-%Td %TT\n"});
            // This order fixes the indices read below: 0 is find, 1 is layout 4, 2 is layout 1, 3
            // is layout 2, 4 is layout 3, 5 is Python and 6 is libxlsxwriter alone.
            for (int layout : {4, 1, 2, 3}) {
                series.emplace_back("quorvane-list --layout " + std::to_string(layout),
                                    listArgs(listExe, layout, output, tree));
            }
            // Debian's own Python, which has the packaged XlsxWriter.
            std::vector<std::string> pythonArgs = {"/usr/bin/python3", python, output};
            // Python receives the folders themselves, not top.
            pythonArgs.insert(pythonArgs.end(), tree.folders.begin(), tree.folders.end());
            series.emplace_back("Python XlsxWriter", pythonArgs);
            series.emplace_back(
                "libxlsxwriter alone",
                std::vector<std::string>{selfExecutable(), "--write-alone", output, tree.top,
                                         std::to_string(tree.folders.size()),
                                         std::to_string(perFolder)});

            // Warm the cache: every dentry and inode in memory before the first timing.
            series[0].run(output);
            // Only find's warm-up samples are dropped; every other series holds timed runs only.
            series[0].wall.clear(), series[0].cpu.clear();
            // The series take turns within each round, so drift on the machine spreads over all of
            // them.
            for (int i = 0; i < repeat; ++i) {
                for (auto& s : series) {
                    s.run(output);
                }
            }

            const double findWall = median(series[0].wall);
            const double findCpu = median(series[0].cpu);
            std::printf("\n%d files in %zu folders (made in %.1f s), %s\n", tree.files,
                        tree.folders.size(), makeSeconds,
                        tree.walk ? "the top folder with its subfolders"
                                  : "the folders given one by one with --no-subfolders");
            std::printf("%-26s %9s %9s %9s %9s %9s %9s\n", "command", "wall s", "min s", "ratio",
                        "cpu s", "ratio", "peak MB");
            for (const auto& s : series) {
                const double wall = median(s.wall), cpu = median(s.cpu);
                std::printf("%-26s %9.3f %9.3f %8.2fx %9.3f %8.2fx %9.1f\n", s.label.c_str(), wall,
                            *std::min_element(s.wall.begin(), s.wall.end()), wall / findWall, cpu,
                            cpu / findCpu, s.peakBytes() / 1e6);
            }
            const Series& four = series[1];
            const double fourWall = median(four.wall);
            // The goal follows the requested count, not tree.files after rounding.
            const double maxToFind = files >= 1000000 ? kMaxRatioToFindBig : kMaxRatioToFindSmall;
            std::printf("layout 4: %.2fx find (goal at most %.1fx)", fourWall / findWall,
                        maxToFind);
            allOk &= verdict(fourWall / findWall <= maxToFind);
            std::printf("layout 4: %.2fx Python XlsxWriter (goal at most %.1fx)",
                        fourWall / median(series[5].wall), kMaxRatioToPython);
            allOk &= verdict(fourWall / median(series[5].wall) <= kMaxRatioToPython);
            std::printf(
                "libxlsxwriter alone, the same rows without a walk: %.2fx find; layout 4 "
                "takes %.2fx of it\n",
                median(series[6].wall) / findWall, fourWall / median(series[6].wall));
            // Index 2 is layout 1 and index 3 is layout 2. With a 5% allowance, a layout 4 median
            // of 2.00 s lets them take up to 2.10 s.
            for (int i : {2, 3}) {
                std::printf("layout %d: %.2fx layout 4 (goal: not slower)", i == 2 ? 1 : 2,
                            median(series[i].wall) / fourWall);
                allOk &= verdict(median(series[i].wall) <= fourWall * kNoiseAllowance);
            }
            // series[4] is layout 3.
            std::printf("layout 3 peak memory: %.1f MB (goal at most %.0f MB)",
                        series[4].peakBytes() / 1e6, kMaxLinkLayoutBytes / 1e6);
            allOk &= verdict(series[4].peakBytes() <= kMaxLinkLayoutBytes);
            for (const auto& [layout, base] : basePeaks) {
                // Maps a layout to its series: 4 to 1, 1 to 2, 2 to 3.
                const double peak = series[layout == 4 ? 1 : layout + 1].peakBytes();
                std::printf("layout %d peak memory: %.1f MB, %.2fx %d files (goal at most %.1fx)",
                            layout, peak / 1e6, peak / base, memoryFiles, kMaxMemoryGrowth);
                allOk &= verdict(peak <= base * kMaxMemoryGrowth);
            }
            // Each tree is removed before the next size is made, so only one big tree takes up
            // memory at a time.
            std::filesystem::remove_all(tree.top);
        }
        std::printf("\n(peak memory: wait4 maxrss of each child)\n");
        // Returns 0 when every goal is met, 1 when any goal is missed, and 2 from the catch below
        // on an exception.
        return allOk ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "listing_bench: " << e.what() << "\n";
        return 2;
    }
}
