// Cells per second of XlsxWorkbook alone, against libxlsxwriter driven directly in the same
// run; the cost of the safe write (a file beside the destination, flushed, checked whole and
// renamed) against writing the destination directly; and the peak memory of writing
// 1,000,000 rows in layout 4 form in a child process.
//
//   workbook_bench [--rows N] [--repeat N] [--memory-rows N]

#include <xlsxwriter.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "bench_support.h"
#include "workbook/pending_file.h"
#include "workbook/xlsx_workbook.h"

namespace {

using namespace quorvane;
using namespace quorvane::bench;

// The peak memory goal in bytes. The child's KiB figure is multiplied by 1024 before the
// comparison, and 150 MB is printed.
constexpr double kMemoryLimitBytes = 150e6;
// One autofit range per cell of a Row, in column order.
constexpr const char* kColumns[] = {"A:A", "B:B", "C:C", "D:D"};

using Row = std::array<CellValue, 4>;

// Rows share a folder in runs of 100: row 1234 gives "folder0012".
std::string folderText(int row) {
    char text[64];
    std::snprintf(text, sizeof text, "/home/user/Documents/Archive/folder%04d", row / 100);
    return text;
}

// Row 5 gives "report-0000005.txt".
std::string nameText(int row) {
    char text[32];
    std::snprintf(text, sizeof text, "report-%07d.txt", row);
    return text;
}

// Multiplied in 64 bits, so large rows do not overflow int. Row 1000 gives 7,919,000 % 5,000,000 =
// 2,919,000.
std::int64_t sizeOf(int row) {
    return (static_cast<std::int64_t>(row) * 7919) % 5000000;
}

// Every field stays valid for any non-negative row; days stop at 28, so every month accepts them.
// Row 30 gives 2005-07-03 06:01:04.
LocalDateTime timeOf(int row) {
    return LocalDateTime{2000 + row % 25, 1 + row % 12,    1 + row % 28,
                         row % 24,        (row / 24) % 60, (row / 7) % 60};
}

// Layout 4: folder, name, size, modification time.
Row layout4Row(int row) {
    // Mixes all three cell kinds: two texts, an integer and a date.
    return {folderText(row), nameText(row), sizeOf(row), timeOf(row)};
}

struct Workload {
    const char* name;
    std::vector<Row> rows;
};

// The first workload mixes kinds, and each of the others holds one kind in all four cells, so the
// table separates the cost of each kind. The offsets make the four cells of a row differ.
std::vector<Workload> makeWorkloads(int rowCount) {
    std::vector<Workload> loads = {
        {"layout 4 row", {}}, {"text", {}}, {"number", {}}, {"date", {}}};
    for (auto& load : loads) {
        load.rows.reserve(rowCount);
    }
    for (int r = 0; r < rowCount; ++r) {
        loads[0].rows.push_back(layout4Row(r));
        loads[1].rows.push_back({folderText(r), nameText(r), nameText(r + 1), folderText(r + 50)});
        loads[2].rows.push_back({sizeOf(r), sizeOf(r + 1), sizeOf(r + 2), sizeOf(r + 3)});
        loads[3].rows.push_back({timeOf(r), timeOf(r + 1), timeOf(r + 2), timeOf(r + 3)});
    }
    return loads;
}

// The engine's workbook, as the listing run drives it.
Timing writeWithWorkbook(const std::vector<Row>& rows, const std::string& path) {
    // Times construction through setVisible. elapsed() is read before the workbook leaves scope,
    // so its destructor falls outside the timing.
    const Stopwatch watch;
    XlsxWorkbook workbook({path, nullptr});
    workbook.addWorkbook();
    std::int32_t r = 0;
    for (const Row& row : rows) {
        // setCell is 1-based: the first row is 1 and columns 0..3 become 1..4. The library path
        // below is 0-based.
        ++r;
        for (int c = 0; c < 4; ++c) {
            workbook.setCell(r, c + 1, row[c]);
        }
    }
    for (const char* column : kColumns) {
        workbook.autoFitColumn(column);
    }
    workbook.setVisible(true);
    return watch.elapsed();
}

// Turns any libxlsxwriter error into an exception with the library's message; main reports it and
// returns 2.
void check(lxw_error error) {
    if (error != LXW_NO_ERROR) {
        throw std::runtime_error(lxw_strerror(error));
    }
}

// The library alone: what the workbook's own work adds is measured against this. `safe`:
// written as the workbook writes its file, beside the destination, checked and renamed.
Timing writeWithLibrary(const std::vector<Row>& rows, const std::string& path, bool safe = false) {
    // Started before the PendingFile is made, so the safe write's setup is timed too.
    const Stopwatch watch;
    std::unique_ptr<PendingFile> pending;
    if (safe) {
        pending = std::make_unique<PendingFile>(path);
    }
    // Constant memory mode writes rows in the order given, which the row loop keeps. The other
    // options stay zeroed.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // options.tmpdir points into this string, so the string must live until the workbook is
    // closed; CloseWorkbookInto gets the same folder.
    std::string tmpdir = std::filesystem::temp_directory_path().string();
    options.tmpdir = tmpdir.data();
    lxw_workbook* workbook =
        workbook_new_opt((pending ? pending->openName() : path).c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format* date = workbook_add_format(workbook);
    // Built-in number format chosen by index and applied to every date cell.
    format_set_num_format_index(date, 22);
    lxw_row_t r = 0;
    for (const Row& row : rows) {
        for (lxw_col_t c = 0; c < 4; ++c) {
            if (const auto* text = std::get_if<std::string>(&row[c])) {
                check(worksheet_write_string(sheet, r, c, text->c_str(), nullptr));
            } else if (const auto* number = std::get_if<std::int64_t>(&row[c])) {
                // Exact in a double: sizeOf stays below 5,000,000.
                check(worksheet_write_number(sheet, r, c, static_cast<double>(*number), nullptr));
            } else {
                const auto& t = std::get<LocalDateTime>(row[c]);
                lxw_datetime dt{static_cast<int>(t.year), t.month, t.day, t.hour, t.minute,
                                double(t.second)};
                check(worksheet_write_datetime(sheet, r, c, &dt, date));
            }
        }
        ++r;
    }
    // Fixed widths stand in for the workbook's autofit, so no column measuring is timed here.
    for (lxw_col_t c = 0; c < 4; ++c) {
        check(worksheet_set_column(sheet, c, c, 20.0, nullptr));
    }
    // In safe mode CloseWorkbookInto closes the workbook into the pending file; otherwise the
    // library writes `path` directly.
    if (pending) {
        CloseWorkbookInto(workbook, {sheet}, tmpdir, *pending, false);
    } else {
        check(workbook_close(workbook));
    }
    return watch.elapsed();
}

// Child mode: writes `rows` layout 4 rows to `path` and prints its own peak memory.
int memoryChild(int rows, const std::string& path) {
    // Builds each row just before writing it, so the rows held in memory do not count toward the
    // measured peak.
    const Stopwatch watch;
    XlsxWorkbook workbook({path, nullptr});
    workbook.addWorkbook();
    for (int r = 0; r < rows; ++r) {
        const Row row = layout4Row(r);
        for (int c = 0; c < 4; ++c) {
            workbook.setCell(r + 1, c + 1, row[c]);
        }
    }
    for (const char* column : kColumns) {
        workbook.autoFitColumn(column);
    }
    workbook.setVisible(true);
    const Timing t = watch.elapsed();
    // Three space-separated numbers, read back by measureMemory's sscanf in the same order.
    std::printf("%ld %.6f %.6f\n", peakMemoryKiB(), t.wall, t.cpu);
    return 0;
}

// peakKiB and time are reported by the child itself, maxRssKiB is taken by runChild, and fileBytes
// is the size of the written file.
struct MemoryFigures {
    long peakKiB = 0;
    Timing time;
    long maxRssKiB = 0;
    long fileBytes = 0;
};

// Runs this executable again with --child, which main sends to memoryChild. Throws unless the
// child exits 0 and all three numbers parse.
MemoryFigures measureMemory(int rows, const ScratchDir& dir) {
    const std::string path = dir / "memory.xlsx";
    const ChildResult child = runChild({selfExecutable(), "--child", std::to_string(rows), path});
    MemoryFigures figures;
    if (child.exitCode != 0 || std::sscanf(child.output.c_str(), "%ld %lf %lf", &figures.peakKiB,
                                           &figures.time.wall, &figures.time.cpu) != 3) {
        throw std::runtime_error("the memory child failed (exit " + std::to_string(child.exitCode) +
                                 ")");
    }
    figures.maxRssKiB = child.maxRssKiB;
    std::error_code ec;
    // With the error_code overload, a missing file makes file_size return (uintmax_t)-1, which
    // becomes -1 here; remove does not throw either.
    figures.fileBytes = static_cast<long>(std::filesystem::file_size(path, ec));
    std::filesystem::remove(path, ec);
    return figures;
}

// The first match wins. A name given as the last argument has no value and is ignored, and atoi
// turns a non-number into 0.
int intArgument(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return std::atoi(argv[i + 1]);
        }
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    // Child mode needs exactly three arguments after the program name.
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        return memoryChild(std::atoi(argv[2]), argv[3]);
    }
    const int rowCount = intArgument(argc, argv, "--rows", 100000);
    const int repeat = intArgument(argc, argv, "--repeat", 5);
    const int memoryRows = intArgument(argc, argv, "--memory-rows", 1000000);
    try {
        ScratchDir dir("quorvane-workbook-bench");
        // First, while this process is still small.
        const MemoryFigures base = measureMemory(0, dir);
        const MemoryFigures big = measureMemory(memoryRows, dir);

        std::cout << "workbook_bench: XlsxWorkbook (constant memory) against libxlsxwriter "
                     "alone, "
                  << rowCount << " rows x 4 cells, final write included, " << repeat
                  << " runs each, interleaved\n\n";
        std::printf("%-14s %14s %14s %8s   %14s %14s %8s\n", "cells", "workbook", "library",
                    "ratio", "workbook", "library", "ratio");
        std::printf("%-14s %14s %14s %8s   %14s %14s %8s\n", "", "cells/cpu s", "cells/cpu s", "",
                    "cells/wall s", "cells/wall s", "");
        const auto loads = makeWorkloads(rowCount);
        // For example, 100,000 rows give 400,000 cells per run.
        const double cells = 4.0 * rowCount;
        const std::string path = dir / "speed.xlsx";
        for (const auto& load : loads) {
            std::vector<double> oursCpu, oursWall, libraryCpu, libraryWall;
            // The warm-up is not timed. Each repeat then alternates the two writers on the same
            // path, so drift affects both.
            writeWithWorkbook(load.rows, path);  // warm-up
            for (int i = 0; i < repeat; ++i) {
                const Timing ours = writeWithWorkbook(load.rows, path);
                const Timing library = writeWithLibrary(load.rows, path);
                oursCpu.push_back(ours.cpu), oursWall.push_back(ours.wall);
                libraryCpu.push_back(library.cpu), libraryWall.push_back(library.wall);
            }
            // A ratio above 1 means the workbook is slower. For example, 400,000 cells in 2 s of
            // CPU gives 200,000 cells/cpu s.
            const double a = median(oursCpu), b = median(libraryCpu);
            const double c = median(oursWall), d = median(libraryWall);
            std::printf("%-14s %14.0f %14.0f %7.2fx   %14.0f %14.0f %7.2fx\n", load.name, cells / a,
                        cells / b, a / b, cells / c, cells / d, c / d);
        }
        std::printf("(ratio: the workbook's time over the library's; medians)\n");

        // The safe write against writing the destination directly, same rows, interleaved.
        std::vector<double> directCpu, directWall, safeCpu, safeWall;
        writeWithLibrary(loads[0].rows, path, true);  // warm-up
        for (int i = 0; i < repeat; ++i) {
            const Timing direct = writeWithLibrary(loads[0].rows, path);
            const Timing safe = writeWithLibrary(loads[0].rows, path, true);
            directCpu.push_back(direct.cpu), directWall.push_back(direct.wall);
            safeCpu.push_back(safe.cpu), safeWall.push_back(safe.wall);
        }
        // Ratio of the medians, not median of per-run ratios. 1.02 s safe against 1.00 s direct
        // gives 1.02x, which passes.
        const double wallRatio = median(safeWall) / median(directWall);
        const double cpuRatio = median(safeCpu) / median(directCpu);
        std::printf(
            "\nsafe write (beside, flushed, checked, renamed) against a direct write, %d layout 4 "
            "rows:\n  direct %.3f s wall, %.3f s cpu; safe %.3f s wall, %.3f s cpu; ratio "
            "%.3fx wall, %.3fx cpu\n  goal: under 1.05x wall ... %s\n",
            rowCount, median(directWall), median(directCpu), median(safeWall), median(safeCpu),
            wallRatio, cpuRatio, wallRatio < 1.05 ? "PASS" : "FAIL");
        std::error_code ec;
        std::filesystem::remove(path, ec);

        // For example, a peak of 100,000 KiB is 102.4 MB, which passes.
        const bool memoryOk = big.peakKiB * 1024.0 < kMemoryLimitBytes;
        std::printf("\npeak memory (own VmHWM of a child process), layout 4 form:\n");
        std::printf(
            "  %d rows: %.1f MB (wait4 maxrss %.1f MB); %.2f s wall, %.2f s cpu, "
            "%.0f cells/cpu s; file %.1f MB\n",
            memoryRows, big.peakKiB * 1024 / 1e6, big.maxRssKiB * 1024 / 1e6, big.time.wall,
            big.time.cpu, 4.0 * memoryRows / big.time.cpu, big.fileBytes / 1e6);
        std::printf("  0 rows (the process alone): %.1f MB\n", base.peakKiB * 1024 / 1e6);
        std::printf("  goal: under %.0f MB ... %s\n", kMemoryLimitBytes / 1e6,
                    memoryOk ? "PASS" : "FAIL");
        // Only the memory goal sets the exit status; the safe write's PASS or FAIL is printed
        // only, and exceptions give 2.
        return memoryOk ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "workbook_bench: " << e.what() << "\n";
        return 2;
    }
}
