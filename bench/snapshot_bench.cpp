// Times snapshots against the CSV lists they stand beside, in the same run:
//
// - writing a snapshot of every file against a CSV of the same facts (every column a CSV can
//   show but the checksum), goal <= 1.3x;
// - comparing two snapshots of the tree, one file in ten changed between them, against
//   listing the tree to CSV (folder, name, size and modified), goal <= 1.0x, with the
//   comparison's peak memory, goal < 150 MB;
// - a workbook of folder, name, size and modified with --summary against the same without,
//   goal <= 1.3x.
//
//   snapshot_bench [--files 1000000] [--files-per-folder 100] [--repeat 3] [--root DIR]
//
// The tree goes to /dev/shm when it exists (--root to choose), so the disk does not set the
// pace.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using namespace quorvane::bench;

constexpr double kMaxSnapshotToCsv = 1.3;
constexpr double kMaxCompareToCsv = 1.0;
constexpr double kMaxCompareMegabytes = 150;
constexpr double kMaxSummaryToWorkbook = 1.3;

struct Series {
    Series(std::string l, std::vector<std::string> a, int code = 0)
        : label(std::move(l)), argv(std::move(a)), exitCode(code) {}

    std::string label;
    std::vector<std::string> argv;
    // A comparison that found changes ends with 1, as diff does.
    int exitCode = 0;
    std::vector<double> wall;
    long maxRssKiB = 0;

    void run() {
        const ChildResult r = runChild(argv, "/dev/null");
        if (r.exitCode != exitCode) {
            throw std::runtime_error(label + " exited with " + std::to_string(r.exitCode));
        }
        wall.push_back(r.wallSeconds);
        maxRssKiB = std::max(maxRssKiB, r.maxRssKiB);
    }
};

// `quiet`: --quiet first, which a comparison does not take ("compare" must come first).
std::vector<std::string> listArgs(std::vector<std::string> options, bool quiet = true) {
    std::vector<std::string> args = {"env", "TZ=UTC", QUORVANE_LIST_EXE};
    if (quiet) {
        args.push_back("--quiet");
    }
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

// Appends a byte to every tenth file.
void changeOneInTen(const std::vector<std::string>& folders, int filesPerFolder) {
    char name[32];
    int n = 0;
    for (const auto& folder : folders) {
        for (int f = 0; f < filesPerFolder; ++f, ++n) {
            if (n % 10 != 0) {
                continue;
            }
            std::snprintf(name, sizeof name, "/f%07d.txt", n);
            const int fd = open((folder + name).c_str(), O_WRONLY | O_APPEND);
            if (fd < 0 || write(fd, "y", 1) != 1) {
                throw std::runtime_error("cannot change " + folder + name);
            }
            close(fd);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const int files = std::stoi(argument(argc, argv, "--files", "1000000"));
        const int perFolder = std::stoi(argument(argc, argv, "--files-per-folder", "100"));
        const int repeat = std::stoi(argument(argc, argv, "--repeat", "3"));
        const ScratchDir dir("snapshot-bench", argument(argc, argv, "--root", fastScratchParent()));
        const std::string top = dir / "tree";
        makeFolder(top);
        const auto folders = makeFileTree(top, files / perFolder, perFolder);
        std::cout << "tree: " << files << " files in " << folders.size() << " folders\n";

        const std::string oldSnapshot = dir / "old.sqlite";
        const std::string newSnapshot = dir / "new.sqlite";
        Series csvAll{"CSV of every fact",
                      listArgs({"--columns",
                                "path,folder,name,ext,size,modified,created,accessed,owner,group,"
                                "mode",
                                "-o", dir / "all.csv", top})};
        Series snapshot{"snapshot", listArgs({"-o", oldSnapshot, top})};
        Series csvFour{
            "CSV of folder,name,size,modified",
            listArgs({"--columns", "folder,name,size,modified", "-o", dir / "four.csv", top})};
        Series workbook{"workbook", listArgs({"--columns", "folder,name,size,modified", "-o",
                                              dir / "list.xlsx", top})};
        Series summary{"workbook with --summary",
                       listArgs({"--summary", "--columns", "folder,name,size,modified", "-o",
                                 dir / "summary.xlsx", top})};
        for (int i = 0; i < repeat; ++i) {
            csvAll.run();
            snapshot.run();
            csvFour.run();
            workbook.run();
            summary.run();
        }
        changeOneInTen(folders, perFolder);
        runChild(listArgs({"-o", newSnapshot, top}), "/dev/null");
        Series compare{
            "compare, 1 in 10 changed",
            listArgs({"compare", oldSnapshot, newSnapshot, "-o", dir / "changes.csv"}, false), 1};
        for (int i = 0; i < repeat; ++i) {
            compare.run();
        }

        for (const Series* s : {&csvAll, &snapshot, &csvFour, &compare, &workbook, &summary}) {
            std::printf("%-36s median %8.3f s  peak %8.1f MB\n", s->label.c_str(), median(s->wall),
                        s->maxRssKiB / 1024.0);
        }
        const double snapshotRatio = median(snapshot.wall) / median(csvAll.wall);
        const double compareRatio = median(compare.wall) / median(csvFour.wall);
        const double compareMegabytes = compare.maxRssKiB / 1024.0;
        std::printf("snapshot / CSV of every fact: %.2fx (goal <= %.1fx)\n", snapshotRatio,
                    kMaxSnapshotToCsv);
        std::printf("compare / CSV listing: %.2fx (goal <= %.1fx)\n", compareRatio,
                    kMaxCompareToCsv);
        std::printf("compare peak memory: %.1f MB (goal < %.0f MB)\n", compareMegabytes,
                    kMaxCompareMegabytes);
        const double summaryRatio = median(summary.wall) / median(workbook.wall);
        std::printf("workbook with --summary / without: %.2fx (goal <= %.1fx)\n", summaryRatio,
                    kMaxSummaryToWorkbook);
        const bool met = snapshotRatio <= kMaxSnapshotToCsv && compareRatio <= kMaxCompareToCsv &&
                         compareMegabytes < kMaxCompareMegabytes &&
                         summaryRatio <= kMaxSummaryToWorkbook;
        std::cout << (met ? "goals met\n" : "goals missed\n");
        return met ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "snapshot_bench: " << e.what() << "\n";
        return 2;
    }
}
