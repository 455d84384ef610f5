#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/controls.h"
#include "workbook/spreadsheet.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace quorvane {

class CellWriterThread;
class OutputPlace;
class PendingFile;
class SpreadsheetLauncher;

inline constexpr std::int32_t kXlsxRowCount = 1048576;

// The spreadsheet application's stand-in: an in-process .xlsx workbook, written row by row
// in constant memory. Becoming visible writes the file, to `outputPath` when one is given,
// else to a new private file in the temporary folder that the launcher then opens. The file
// is written beside its destination, checked whole and only then put in its place; a write
// that fails leaves the destination as it was.
class XlsxWorkbook : public Spreadsheet {
  public:
    struct Options {
        std::string outputPath;
        SpreadsheetLauncher* launcher = nullptr;
        // Kept running while the file is written; without it the caller just waits.
        EventPump* events = nullptr;
        // Cells are turned into the file's rows on a thread of their own; false: on the
        // caller's.
        bool writerThread = true;
        // The output's place, already opened; takes the place of `outputPath`.
        std::shared_ptr<const OutputPlace> outputPlace = nullptr;
        // A file the workbook is written into and left in, for the caller to read back.
        std::shared_ptr<PendingFile> into = nullptr;
        // The name of the sheet the workbook starts with; "" for the library's own.
        std::string firstSheet = "";
    };

    explicit XlsxWorkbook(Options options);
    ~XlsxWorkbook() override;
    XlsxWorkbook(const XlsxWorkbook&) = delete;
    XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

    void addWorkbook() override;
    std::int32_t sheetRowCount() override;
    void setCell(std::int32_t row, int column, const CellValue& value) override;
    void addHyperlink(std::int32_t row, int column, const std::string& path) override;
    void autoFitColumn(const std::string& range) override;
    void addSheet() override;
    void addNamedSheet(const std::string& name) override;
    void setVisible(bool visible) override;
    std::string workingFile() const override;

    // Removes the files of workbooks not shown yet, and unfinished files. For a program that
    // ends at once, without running destructors.
    static void removeUnshownTempFiles();

    // The file the workbook is (or will be) written to; "" before addWorkbook.
    const std::string& filePath() const { return path_; }

  private:
    lxw_worksheet* sheet(const char* operation);
    void newSheet(const char* name = nullptr, bool shown = true);
    void noteWidth(int column, double width);
    void rememberText(std::int32_t row, int column, const std::string& text);
    void writeText(lxw_worksheet* ws, std::int32_t row, int column, const std::string& stored);
    void throwWriterFailure();

    Options options_;
    std::string path_;
    bool ownsTempFile_ = false;
    bool shown_ = false;
    std::shared_ptr<PendingFile> pending_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    std::vector<lxw_worksheet*> sheets_;
    std::string tmpdir_;
    lxw_format* dateFormat_ = nullptr;
    // Widest content per column of the active sheet, for AutoFit; negative: none yet.
    std::vector<double> widths_;
    // The last text per column and its row, so a link keeps the text its cell shows.
    std::vector<std::pair<std::int32_t, std::string>> rowTexts_;
    std::int32_t linksOnSheet_ = 0;
    std::unique_ptr<CellWriterThread> writer_;
};

// Closes a workbook that the writer builds in `pending`'s file (constant memory, with
// `tmpdir` for its temporary files), checks the file whole and puts it in the place of its
// destination. Throws Failure, and then the destination is untouched.
// With `events`, the window keeps handling its events meanwhile.
void CloseWorkbookInto(lxw_workbook* workbook, const std::vector<lxw_worksheet*>& sheets,
                       const std::string& tmpdir, PendingFile& pending, bool keepPrivate,
                       EventPump* events = nullptr);

}  // namespace quorvane
