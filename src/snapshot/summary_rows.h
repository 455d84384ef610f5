#pragma once

#include <memory>
#include <string>

#include "listing/object_factory.h"
#include "listing/row_sink.h"

namespace quorvane {

class InsertThread;
class ScratchDatabase;
class SqliteStatement;
class Spreadsheet;
class WorkbookRows;

// A workbook list with its summary: every row goes to the list and, in a scratch database,
// to the summary's sheets, which SQL makes after the list: "Folders" (each folder's files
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
    void insert(const FileRow& row);
    void writeSheets(Spreadsheet& sheet, const RunReport& report);

    bool checksums_;
    std::unique_ptr<WorkbookRows> list_;
    std::unique_ptr<ScratchDatabase> scratch_;
    std::unique_ptr<SqliteStatement> insert_;
    std::unique_ptr<InsertThread> inserts_;
};

}  // namespace quorvane
