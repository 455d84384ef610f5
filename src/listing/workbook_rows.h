#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "listing/object_factory.h"
#include "listing/row_sink.h"

namespace quorvane {

// The rows of a listing in a workbook: sizes as numbers, times as dates, one sheet after
// another as they fill; with a header row on each, when asked for, and at the end a sheet
// "Report" when one is wanted.
class WorkbookRows : public RowSink {
  public:
    // Sheets of another's making, added after the list and before the report.
    using MoreSheets = std::function<void(Spreadsheet&, const RunReport&)>;

    WorkbookRows(const ObjectFactory& factory, ColumnChoice choice, bool report,
                 MoreSheets more = {});
    ~WorkbookRows() override;

    void start() override;
    void write(const FileRow& row) override;
    void finish(const RunReport& report) override;
    std::string workingFile() const override;

  private:
    void startSheet();
    void autoFit();
    void writeReport(const RunReport& report);
    void autoFitReport();
    LocalDateTime localTime(std::int64_t seconds);

    const ObjectFactory& factory_;
    ColumnChoice choice_;
    bool report_;
    MoreSheets more_;
    std::unique_ptr<Spreadsheet> sheet_;
    std::int32_t sheetRows_ = 0;
    std::int32_t sheetLinks_ = 0;
    std::int32_t row_ = 0;
    std::int32_t linksOnSheet_ = 0;
    // The list's sheets so far; the next is named after them.
    int sheets_ = 1;
    // The last time converted: files made together share their times.
    std::int64_t lastSeconds_ = 0;
    LocalDateTime lastTime_;
    bool timeKnown_ = false;
};

// "A" to "XFD": the letters of a column, numbered from 1.
std::string ColumnLetters(int column);

}  // namespace quorvane
