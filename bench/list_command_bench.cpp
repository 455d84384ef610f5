// Times the command line's own options against the tools a script would use instead, in the
// same run, and takes each one's peak memory:
//
// - CSV of folder, name, size and modified to standard output, 1,000,000 files, against
//   `TZ=UTC find -printf` printing the same four fields;
// - the same with filters that exclude nothing, against the same without them;
// - the sha256 column over 1 GiB of files in memory, against
//   `find -type f -print0 | xargs -0 -P$(nproc) -n 64 sha256sum`;
// - the peak memory of each format (CSV, JSON Lines, a workbook with --columns, and one with
//   --report) at 1,000,000 files against 10,000.
//
//   list_command_bench [--files 1000000] [--memory-files 10000] [--files-per-folder 100]
//                      [--hash-files 4096] [--hash-file-kib 256] [--repeat 3] [--root DIR]
//
// The trees go to /dev/shm when it exists (--root to choose), so the disk does not set the
// pace and the files are in memory.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using namespace quorvane::bench;

// Goals, as ratios of medians from the same run.
constexpr double kMaxCsvToFind = 1.0;
constexpr double kMaxFilterCost = 1.1;
constexpr double kMaxHashToSha256sum = 1.0;
constexpr double kMaxMemoryGrowth = 1.5;

struct Series {
    Series(std::string l, std::vector<std::string> a, std::string m = "")
        : label(std::move(l)), argv(std::move(a)), memoryKey(std::move(m)) {}

    std::string label;
    std::vector<std::string> argv;
    // The format whose peak memory it gives, "" for none.
    std::string memoryKey;
    std::string output = "/dev/null";
    std::vector<double> wall, cpu;
    long maxRssKiB = 0;

    void run() {
        const ChildResult r = runChild(argv, output);
        if (r.exitCode != 0) {
            throw std::runtime_error(label + " exited with " + std::to_string(r.exitCode));
        }
        wall.push_back(r.wallSeconds);
        cpu.push_back(r.cpuSeconds);
        maxRssKiB = std::max(maxRssKiB, r.maxRssKiB);
    }
    double peakBytes() const { return maxRssKiB * 1024.0; }
};

std::vector<std::string> listArgs(const std::vector<std::string>& options, const std::string& top) {
    std::vector<std::string> args = {"env", "TZ=UTC", QUORVANE_LIST_EXE, "--quiet"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(top);
    return args;
}

const std::vector<std::string> kFourColumns = {"--columns", "folder,name,size,modified"};

// The formats whose memory must stay flat, as options, with the file each writes.
std::vector<std::pair<std::string, std::vector<std::string>>> formats(const ScratchDir& dir) {
    const auto with = [](std::vector<std::string> more) {
        std::vector<std::string> all = kFourColumns;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    return {
        {"csv", with({"--format", "csv", "-o", "-"})},
        {"jsonl", with({"--format", "jsonl", "-o", "-"})},
        {"xlsx", with({"-o", dir / "list.xlsx"})},
        {"xlsx --report", with({"--report", "-o", dir / "report.xlsx"})},
    };
}

void runRounds(std::vector<Series>& series, int repeat) {
    // Warm the cache: every dentry and inode in memory before the first timing.
    series[0].run();
    series[0].wall.clear(), series[0].cpu.clear();
    for (int i = 0; i < repeat; ++i) {
        for (auto& s : series) {
            s.run();
        }
    }
}

void printTable(const std::vector<Series>& series) {
    const double refWall = median(series[0].wall);
    const double refCpu = median(series[0].cpu);
    std::printf("%-44s %8s %8s %8s %8s %9s\n", "command", "wall s", "ratio", "cpu s", "ratio",
                "peak MB");
    for (const auto& s : series) {
        const double wall = median(s.wall), cpu = median(s.cpu);
        std::printf("%-44s %8.3f %7.2fx %8.3f %7.2fx %9.1f\n", s.label.c_str(), wall,
                    wall / refWall, cpu, cpu / refCpu, s.peakBytes() / 1e6);
    }
}

bool verdict(bool ok) {
    std::printf(" ... %s\n", ok ? "PASS" : "FAIL");
    return ok;
}

// Peak memory of each format on a small tree, the base of the flatness check.
std::map<std::string, double> smallPeaks(const ScratchDir& dir, int files, int perFolder) {
    const std::string top = dir / "small";
    makeFolder(top);
    makeFileTree(top, (files + perFolder - 1) / perFolder, perFolder);
    std::map<std::string, double> peaks;
    for (const auto& [label, options] : formats(dir)) {
        Series s(label, listArgs(options, top));
        s.run();
        s.run();
        peaks[label] = s.peakBytes();
    }
    std::filesystem::remove_all(top);
    return peaks;
}

bool listingRounds(const ScratchDir& dir, int files, int perFolder, int repeat,
                   const std::map<std::string, double>& basePeaks, int memoryFiles) {
    const std::string top = dir / "tree";
    makeFolder(top);
    const auto start = Clock::now();
    const int folders = (files + perFolder - 1) / perFolder;
    makeFileTree(top, folders, perFolder);
    std::printf("\n%d files in %d folders (made in %.1f s)\n", folders * perFolder, folders,
                secondsSince(start));

    std::vector<Series> series;
    series.emplace_back("TZ=UTC find -printf (4 fields)",
                        std::vector<std::string>{"env", "TZ=UTC", "find", top, "-type", "f",
                                                 "-printf", "%h,%f,%s,%TY-%Tm-%TdT%TT\n"});
    series.emplace_back(
        "--format csv -o - (4 columns)",
        listArgs({kFourColumns[0], kFourColumns[1], "--format", "csv", "-o", "-"}, top), "csv");
    series.emplace_back(
        "the same, filters that exclude nothing",
        listArgs({kFourColumns[0], kFourColumns[1], "--format", "csv", "-o", "-", "--include",
                  "*.txt", "--exclude", "*.tmp", "--exclude", "cache/**", "--skip-hidden",
                  "--max-size", "1G", "--newer", "1971-01-01"},
                 top));
    for (const auto& [label, options] : formats(dir)) {
        if (label != "csv") {
            series.emplace_back("--format " + label, listArgs(options, top), label);
        }
    }
    runRounds(series, repeat);
    printTable(series);

    bool ok = true;
    const double csv = median(series[1].wall);
    std::printf("CSV to standard output: %.2fx find (goal at most %.1fx)",
                csv / median(series[0].wall), kMaxCsvToFind);
    ok &= verdict(csv / median(series[0].wall) <= kMaxCsvToFind);
    std::printf(
        "filters that exclude nothing: %.2fx the same run without them (goal at most "
        "%.1fx)",
        median(series[2].wall) / csv, kMaxFilterCost);
    ok &= verdict(median(series[2].wall) / csv <= kMaxFilterCost);
    for (const auto& s : series) {
        if (s.memoryKey.empty()) {
            continue;
        }
        const double base = basePeaks.at(s.memoryKey);
        std::printf("%s peak memory: %.1f MB, %.2fx %d files (goal at most %.1fx)",
                    s.memoryKey.c_str(), s.peakBytes() / 1e6, s.peakBytes() / base, memoryFiles,
                    kMaxMemoryGrowth);
        ok &= verdict(s.peakBytes() <= base * kMaxMemoryGrowth);
    }
    std::filesystem::remove_all(top);
    return ok;
}

bool hashRounds(const ScratchDir& dir, int count, int kib, int repeat) {
    const std::string top = dir / "hash";
    makeFolder(top);
    std::string content(static_cast<std::size_t>(kib) * 1024, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>(i * 2654435761u >> 13);
    }
    char name[32];
    for (int i = 0; i < count; ++i) {
        if (i % 256 == 0) {
            std::snprintf(name, sizeof name, "/d%03d", i / 256);
            makeFolder(top + name);
        }
        std::snprintf(name, sizeof name, "/d%03d/f%05d.bin", i / 256, i);
        content[0] = static_cast<char>(i);  // each file its own checksum
        std::ofstream(top + name, std::ios::binary) << content;
    }
    std::printf("\n%d files of %d KiB, %.2f GiB in memory\n", count, kib,
                count * static_cast<double>(kib) / (1024 * 1024));
    std::vector<Series> series;
    series.emplace_back(
        "find | xargs -P$(nproc) -n 64 sha256sum",
        std::vector<std::string>{
            "sh", "-c", "find \"$1\" -type f -print0 | xargs -0 -P\"$(nproc)\" -n 64 sha256sum",
            "sh", top});
    series.emplace_back("--columns path,sha256 --format csv -o -",
                        listArgs({"--columns", "path,sha256", "--format", "csv", "-o", "-"}, top));
    runRounds(series, repeat);
    printTable(series);
    const double ratio = median(series[1].wall) / median(series[0].wall);
    std::printf("sha256 column: %.2fx sha256sum on every core (goal at most %.1fx)", ratio,
                kMaxHashToSha256sum);
    const bool ok = verdict(ratio <= kMaxHashToSha256sum);
    std::filesystem::remove_all(top);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const int files = std::stoi(argument(argc, argv, "--files", "1000000"));
    const int memoryFiles = std::stoi(argument(argc, argv, "--memory-files", "10000"));
    const int perFolder = std::stoi(argument(argc, argv, "--files-per-folder", "100"));
    const int hashFiles = std::stoi(argument(argc, argv, "--hash-files", "4096"));
    const int hashKib = std::stoi(argument(argc, argv, "--hash-file-kib", "256"));
    const int repeat = std::stoi(argument(argc, argv, "--repeat", "3"));
    const std::string root = argument(argc, argv, "--root", fastScratchParent());
    try {
        ScratchDir dir("quorvane-list-command-bench", root);
        std::printf(
            "list_command_bench: trees in %s, warm cache, %d rounds, interleaved; "
            "medians\n",
            root.c_str(), repeat);
        const auto basePeaks = smallPeaks(dir, memoryFiles, perFolder);
        bool ok = listingRounds(dir, files, perFolder, repeat, basePeaks, memoryFiles);
        ok &= hashRounds(dir, hashFiles, hashKib, repeat);
        std::printf("\n(peak memory: wait4 maxrss of each child)\n");
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "list_command_bench: " << e.what() << "\n";
        return 2;
    }
}
