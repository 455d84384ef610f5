#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listing/object_factory.h"
#include "listing/row_sink.h"

namespace quorvane {

class FolderTotals;
class ScratchDatabase;
class SqliteStatement;
class Spreadsheet;
class WorkbookRows;

// A workbook list with its summary: every row goes to the list and is counted in a scratch
// database (its folder's and its type's totals; with a checksum, the file), from which SQL
// makes the summary's sheets after the list: "Folders" (each folder's files
// and size with all below it and of its own, the folders below it, its share of its
// parent's size and its latest modification, in tree order), "Types" (per extension: files,
// total size, the largest) and, when checksums were read, "Duplicates" (groups of files with
// the same checksum and size, the largest waste first).
class SummaryRows : public RowSink {
  public:
    SummaryRows(const ObjectFactory& factory, ColumnChoice choice, bool report, bool checksums);
    ~SummaryRows() override;

    void start() override;
    void write(const FileRow& row) override;
    void finish(const RunReport& report) override;
    std::string workingFile() const override;

  private:
    // Files, bytes and the largest file of one type, not yet added to the database.
    struct TypeTotals {
        std::string name;
        std::int64_t files = 0;
        std::int64_t bytes = 0;
        std::optional<std::int64_t> largest;
        std::string largestPath;
        // A file of the type; the first one listed of the largest size is the largest.
        void add(std::optional<std::int64_t> size, std::string_view path);
    };
    // Types are added a few rows at a time: a folder holds few of them.
    static constexpr std::size_t kTypesAtOnce = 64;
    static constexpr std::size_t kRowsAtOnce = 4096;

    void count(const FileRow& row);
    void addTypes();
    void writeSheets(Spreadsheet& sheet, const RunReport& report);

    bool checksums_;
    std::unique_ptr<WorkbookRows> list_;
    std::unique_ptr<ScratchDatabase> scratch_;
    std::unique_ptr<FolderTotals> folders_;
    std::unique_ptr<SqliteStatement> addType_;
    std::unique_ptr<SqliteStatement> addChecksum_;
    std::vector<TypeTotals> types_;
    std::size_t typedRows_ = 0;
    // The first failure to count a row, thrown when the sheets are made.
    std::exception_ptr failure_;
};

}  // namespace quorvane
