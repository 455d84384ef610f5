// Times the add-folder walk (CollectFolderRows on the real file system) over a tree of
// about 100,000 folders against `find DIR -type d`, in the same run.
//
//   folder_walk_bench [--shape wide|deep|both] [--repeat N]
//
// wide: 100 folders of 1000 folders each (100,100 folders, 2 levels below the top);
// deep: 10 folders per folder over 5 levels (111,110 folders).

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "folders/add_folder_command.h"
#include "listing/object_factory.h"
#include "platform/real_file_system.h"

namespace {

using namespace quorvane;
using namespace quorvane::bench;

// benchShape returns the ratio of median wall times; a shape above this value makes main return 1.
constexpr double kMaxRatio = 2.0;

// Each run adds one sample to each vector, and median reads them.
struct Result {
    std::vector<double> wall, cpu;
};

// A new factory with a plain RealFileSystem is built for every call. NoEvents and CountingReporter
// keep repaints and report handling out of the timing, and only CollectFolderRows runs inside the
// stopwatch. The times are recorded before any reported failure throws.
std::size_t walkOnce(const std::string& top, Result& result) {
    ObjectFactory factory;
    factory.registerFileSystem(kFileSystemClass, [] { return std::make_unique<RealFileSystem>(); });
    NoEvents events;
    CountingReporter reporter;
    WalkContext context{factory, events, reporter};
    const Stopwatch watch;
    const auto rows = CollectFolderRows(top, context);
    const Timing t = watch.elapsed();
    result.wall.push_back(t.wall);
    result.cpu.push_back(t.cpu);
    if (reporter.count != 0) {
        throw std::runtime_error("the walk reported " + std::to_string(reporter.count) +
                                 " failures");
    }
    // Returns the row count so that the caller can check it against the number of folders made.
    return rows.size();
}

void findOnce(const std::string& top, Result& result) {
    // Output goes to /dev/null, so find pays for writing its lines but nothing reads them.
    const ChildResult r = runChild({"find", top, "-type", "d"}, "/dev/null");
    if (r.exitCode != 0) {
        throw std::runtime_error("find exited with " + std::to_string(r.exitCode));
    }
    result.wall.push_back(r.wallSeconds);
    result.cpu.push_back(r.cpuSeconds);
}

// Returns the wall-time ratio of the walk against find.
double benchShape(const std::string& label, const std::vector<int>& fanOut, int repeat) {
    ScratchDir dir("quorvane-walk-bench");
    const std::string top = dir / "top";
    makeFolder(top);
    const auto start = Clock::now();
    // makeTree counts only the folders below top; the + 1 counts top, which the walk also returns
    // as a row. For wide, 100 + 100 × 1000 = 100,100, plus 1 gives 100,101.
    const std::size_t folders = makeTree(top, fanOut) + 1;
    const double makeSeconds = secondsSince(start);

    // Warm the cache and check that the walk finds every folder.
    Result find, walk;
    findOnce(top, find);
    const std::size_t rows = walkOnce(top, walk);
    if (rows != folders) {
        throw std::runtime_error("the walk found " + std::to_string(rows) + " of " +
                                 std::to_string(folders) + " folders");
    }
    // The warm-up samples are dropped so that they do not enter the medians.
    find = {}, walk = {};
    // find and the walk take turns, so drift on the machine affects both series alike.
    for (int i = 0; i < repeat; ++i) {
        findOnce(top, find);
        walkOnce(top, walk);
    }

    const double findWall = median(find.wall), findCpu = median(find.cpu);
    const double walkWall = median(walk.wall), walkCpu = median(walk.cpu);
    std::printf("%s: %zu folders (made in %.1f s), warm cache, %d runs each, interleaved\n",
                label.c_str(), folders, makeSeconds, repeat);
    std::printf("  %-22s %8s %8s %8s\n", "", "wall s", "min s", "cpu s");
    std::printf("  %-22s %8.3f %8.3f %8.3f\n", "find -type d", findWall,
                *std::min_element(find.wall.begin(), find.wall.end()), findCpu);
    std::printf("  %-22s %8.3f %8.3f %8.3f\n", "CollectFolderRows", walkWall,
                *std::min_element(walk.wall.begin(), walk.wall.end()), walkCpu);
    const double ratio = walkWall / findWall;
    std::printf("  ratio: wall %.2fx, cpu %.2fx (goal at most %.0fx wall) ... %s\n\n", ratio,
                walkCpu / findCpu, kMaxRatio, ratio <= kMaxRatio ? "PASS" : "FAIL");
    return ratio;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string shape = argument(argc, argv, "--shape", "both");
    const int repeat = std::stoi(argument(argc, argv, "--repeat", "5"));
    try {
        bool ok = true;
        if (shape == "wide" || shape == "both") {
            // benchShape comes before && ok, so the deep shape still runs after the wide one has
            // failed.
            ok = benchShape("wide", {100, 1000}, repeat) <= kMaxRatio && ok;
        }
        if (shape == "deep" || shape == "both") {
            ok = benchShape("deep", {10, 10, 10, 10, 10}, repeat) <= kMaxRatio && ok;
        }
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "folder_walk_bench: " << e.what() << "\n";
        // Exit code 2 marks a setup failure, a wrong row count or a failed run, apart from 1 for a
        // missed goal.
        return 2;
    }
}
