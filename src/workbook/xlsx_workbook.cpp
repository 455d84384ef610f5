#include "workbook/xlsx_workbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <system_error>
#include <thread>

#include "platform/c_numeric_locale.h"
#include "platform/failure.h"
#include "platform/output_place.h"
#include "platform/paths.h"
#include "platform/spreadsheet_launcher.h"
#include "platform/temp_file_registry.h"
#include "text/utf8.h"
#include "workbook/cell_writer_thread.h"
#include "workbook/file_url.h"
#include "workbook/list_mark.h"
#include "workbook/pending_file.h"
#include "workbook/workbook_package_check.h"
#include "workbook/xlsxwriter_internals.h"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

// Built-in number format 22: the application's own date-time display.
constexpr std::uint8_t kDateTimeFormatIndex = 22;
constexpr double kMaxColumnWidth = 255.0;
constexpr double kDateTimeWidth = 16.0;
constexpr double kNoWidth = -1.0;
// Free room in the temporary folder, beyond four times the largest sheet, that a write of
// ours cannot use up.
constexpr std::uintmax_t kAmpleTempBytes = 64ull << 20;
// Characters a cell may hold, as the writer counts them (UTF-8 sequences).
constexpr std::size_t kMaxCellCharacters = 32767;

// Whether a date cell shows exactly this time in every reader: serials before 1900-03-01
// differ between readers, and none goes past 9999.
bool showsAsDate(const LocalDateTime& t) {
    return (t.year > 1900 || (t.year == 1900 && t.month >= 3)) && t.year <= 9999;
}

// "YYYY-MM-DD hh:mm:ss", for a time that no date cell can show.
std::string dateTimeText(const LocalDateTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d",
                  static_cast<long long>(t.year), t.month, t.day, t.hour, t.minute, t.second);
    return text;
}

[[noreturn]] void fail(const std::string& what) {
    throw Failure(errnum::kAutomation, what);
}

// Refuses what would not fit, as its own kind of failure.
[[noreturn]] void refuseLimit(lxw_error error, const char* operation) {
    throw CellLimit(errnum::kAutomation,
                    std::string(operation) + " failed: " + lxw_strerror(error));
}

void check(lxw_error error, const char* operation) {
    if (error != LXW_NO_ERROR) {
        fail(std::string(operation) + " failed: " + lxw_strerror(error));
    }
}

// Whether the writer counts more than `limit` characters in `text`; a character is never
// shorter than a byte.
bool longerThan(const std::string& text, std::size_t limit) {
    return text.size() > limit && lxw_utf8_strlen(text.c_str()) > limit;
}

// Creates a new, empty, private file with a name nobody else has, and returns its path.
std::string createTempWorkbookFile() {
    std::error_code ec;
    const fs::path dir = fs::temp_directory_path(ec);
    if (ec) {
        fail("Cannot find the temporary folder: " + ec.message());
    }
    try {
        // Named as a workbook, for the application that opens it; private, as the temporary
        // folder is shared.
        return CreateRegisteredFile(fromFsPath(dir / "Quorvane-"), ".xlsx");
    } catch (const std::system_error& e) {
        fail("Cannot create a file in the temporary folder " + fromFsPath(dir) + ": " +
             std::strerror(e.code().value()));
    }
}

int columnOfRange(const std::string& range) {
    // "A:A" to "XFD:XFD": the letters before the colon.
    int column = 0;
    std::size_t i = 0;
    for (; i < range.size() && range[i] >= 'A' && range[i] <= 'Z'; ++i) {
        column = column * 26 + (range[i] - 'A' + 1);
    }
    const std::string letters = range.substr(0, i);
    if (i == 0 || range.substr(i) != ":" + letters || column > LXW_COL_MAX) {
        fail("AutoFit failed: invalid column range \"" + range + "\"");
    }
    return column;
}

// Characters of the number as a cell shows it.
int numberWidth(std::int64_t value) {
    int width = value < 0 ? 2 : 1;
    for (std::uint64_t rest = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                        : static_cast<std::uint64_t>(value);
         rest >= 10; rest /= 10) {
        ++width;
    }
    return width;
}

// ASCII without "_x": stored and shown as it stands, one column per byte. Most names are.
bool isPlainText(const std::string& text) {
    const char* p = text.data();
    const char* end = p + text.size();
    for (; p != end; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80 || (*p == '_' && p + 1 != end && p[1] == 'x')) {
            return false;
        }
    }
    return true;
}

// The text as a cell can hold it. Bytes that are not UTF-8, and U+FFFE and U+FFFF, which
// XML forbids, become U+FFFD; any of them would make the whole workbook unreadable.
std::string cellText(const std::string& text) {
    std::string clean = sanitizeUtf8(text);
    // In valid UTF-8, EF BF BE and EF BF BF can only be U+FFFE and U+FFFF.
    for (std::size_t i = clean.find("\xEF\xBF"); i != std::string::npos;
         i = clean.find("\xEF\xBF", i + 3)) {
        if (i + 2 < clean.size() && (clean[i + 2] == '\xBE' || clean[i + 2] == '\xBF')) {
            clean[i + 2] = '\xBD';
        }
    }
    return clean;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The writer stores a control character as "_xHHHH_", and readers turn every such text
// back into its character; so a name that holds one literally ("_x0041_.txt") gets its
// "_" stored as "_x005F_" to come back unchanged.
std::string storedText(const std::string& shown) {
    std::string out;
    out.reserve(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == '_' && i + 6 < shown.size() && shown[i + 1] == 'x' &&
            isHexDigit(shown[i + 2]) && isHexDigit(shown[i + 3]) && isHexDigit(shown[i + 4]) &&
            isHexDigit(shown[i + 5]) && shown[i + 6] == '_') {
            out += "_x005F";
        }
        out += shown[i];
    }
    return out;
}

// Runs `work`; with `events`, on a thread of its own while the window goes on processing its
// events: compressing a big sheet takes seconds. A failure of `work` is thrown here.
void runWhileHandlingEvents(const std::function<void()>& work, EventPump* events) {
    if (!events) {
        work();
        return;
    }
    std::packaged_task<void()> task(work);
    std::future<void> result = task.get_future();
    std::thread worker;
    try {
        worker = std::thread(std::move(task));
    } catch (const std::system_error&) {
        work();  // no thread to be had: the window waits
        return;
    }
    try {
        while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
            events->processEvents();
        }
    } catch (...) {
        worker.join();
        throw;
    }
    worker.join();
    result.get();
}

}  // namespace

void XlsxWorkbook::removeUnshownTempFiles() {
    RemoveRegisteredTempFiles();
}

XlsxWorkbook::XlsxWorkbook(Options options) : options_(std::move(options)) {}

XlsxWorkbook::~XlsxWorkbook() {
    writer_.reset();
    if (workbook_) {
        // Never shown: discard it without writing. Freeing leaves each sheet's temporary
        // file open, and on Windows on disk, until the program ends.
        CNumericLocale cLocale;
        lxw_worksheet* ws = nullptr;
        LXW_FOREACH_WORKSHEET(ws, workbook_) {
            CloseSheetRowFile(ws);
        }
        lxw_workbook_free(workbook_);
    }
    pending_.reset();
    if (ownsTempFile_ && !shown_) {
        RemoveRegisteredFile(path_);
    }
}

std::string XlsxWorkbook::workingFile() const {
    if (!pending_ || pending_->path().empty()) {
        return {};
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(toFsPath(pending_->path()), ec);
    return ec ? pending_->path() : fromFsPath(absolute.lexically_normal());
}

void XlsxWorkbook::addWorkbook() {
    if (workbook_ || shown_) {
        fail("Cannot add a second workbook to this spreadsheet");
    }
    CNumericLocale cLocale;
    if (options_.into) {
        path_ = options_.into->path();
    } else if (options_.outputPlace) {
        path_ = options_.outputPlace->path();
    } else if (options_.outputPath.empty()) {
        path_ = createTempWorkbookFile();
        ownsTempFile_ = true;
    } else {
        path_ = options_.outputPath;
    }
    try {
        pending_ = options_.into          ? options_.into
                   : options_.outputPlace ? std::make_shared<PendingFile>(options_.outputPlace)
                                          : std::make_shared<PendingFile>(path_);
    } catch (...) {
        if (ownsTempFile_) {
            RemoveRegisteredFile(path_);
        }
        throw;
    }
    std::error_code ec;
    tmpdir_ = fromFsPath(fs::temp_directory_path(ec));
    if (ec) {
        tmpdir_.clear();
    }
    lxw_workbook_options lxwOptions{};
    lxwOptions.constant_memory = LXW_TRUE;
    lxwOptions.tmpdir = tmpdir_.empty() ? nullptr : tmpdir_.data();
    // The library opens the file by name: one that leads to the working file itself.
    workbook_ = workbook_new_opt(pending_->openName().c_str(), &lxwOptions);
    if (!workbook_) {
        pending_.reset();
        if (ownsTempFile_) {
            RemoveRegisteredFile(path_);
        }
        fail("Cannot create the workbook " + path_);
    }
    // Lists of earlier runs are told by it from anyone else's workbook.
    workbook_set_custom_property_string(workbook_, kListMarkProperty, "1");
    dateFormat_ = workbook_add_format(workbook_);
    format_set_num_format_index(dateFormat_, kDateTimeFormatIndex);
    newSheet(options_.firstSheet.empty() ? nullptr : options_.firstSheet.c_str());
    writer_ = std::make_unique<CellWriterThread>(options_.writerThread);
}

// A call the writer's thread refused although it was checked here is reported with the
// next call, so that no lost cell goes unsaid.
void XlsxWorkbook::throwWriterFailure() {
    const std::string failure = writer_->takeFailure();
    if (!failure.empty()) {
        fail(failure);
    }
}

void XlsxWorkbook::writeText(lxw_worksheet* ws, std::int32_t row, int column,
                             const std::string& stored) {
    // Refused here, with the cell that causes it, before the library would print its own
    // complaint (or, on the writer's thread, refuse it later).
    if (longerThan(stored, kMaxCellCharacters)) {
        refuseLimit(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED, "Writing a cell");
    }
    writer_->writeString(ws, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(column - 1),
                         stored);
}

lxw_worksheet* XlsxWorkbook::sheet(const char* operation) {
    if (shown_) {
        fail(std::string(operation) + " failed: the workbook has already been shown");
    }
    if (!sheet_) {
        fail(std::string(operation) + " failed: no workbook has been added");
    }
    return sheet_;
}

void XlsxWorkbook::newSheet(const char* name, bool shown) {
    sheet_ = workbook_add_worksheet(workbook_, name);
    if (!sheet_) {
        fail("Cannot add a sheet to the workbook");
    }
    if (shown) {
        // The library keeps every sheet it ever activated selected, and a reader opens them
        // grouped, typing into all at once: only the one shown stays selected.
        for (lxw_worksheet* earlier : sheets_) {
            earlier->selected = LXW_FALSE;
            earlier->active = LXW_FALSE;
        }
        worksheet_activate(sheet_);
    }
    sheets_.push_back(sheet_);
    widths_.clear();
    rowTexts_.clear();
    linksOnSheet_ = 0;
}

std::int32_t XlsxWorkbook::sheetRowCount() {
    sheet("Reading the row count");
    return kXlsxRowCount;
}

void XlsxWorkbook::noteWidth(int column, double width) {
    if (static_cast<std::size_t>(column) >= widths_.size()) {
        widths_.resize(static_cast<std::size_t>(column) + 1, kNoWidth);
    }
    double& widest = widths_[static_cast<std::size_t>(column)];
    widest = std::max(widest, width);
}

void XlsxWorkbook::rememberText(std::int32_t row, int column, const std::string& text) {
    if (static_cast<std::size_t>(column) >= rowTexts_.size()) {
        rowTexts_.resize(static_cast<std::size_t>(column) + 1);
    }
    auto& [textRow, shown] = rowTexts_[static_cast<std::size_t>(column)];
    textRow = row;
    shown = text;
}

void XlsxWorkbook::setCell(std::int32_t row, int column, const CellValue& value) {
    lxw_worksheet* ws = sheet("Writing a cell");
    if (row < 1 || row > kXlsxRowCount || column < 1 || column > LXW_COL_MAX) {
        fail("Writing a cell failed: row " + std::to_string(row) + ", column " +
             std::to_string(column) + " is outside the sheet");
    }
    const auto r = static_cast<lxw_row_t>(row - 1);
    const auto c = static_cast<lxw_col_t>(column - 1);
    const auto* time = std::get_if<LocalDateTime>(&value);
    const std::string timeText = time && !showsAsDate(*time) ? dateTimeText(*time) : "";
    const auto* text =
        time ? (timeText.empty() ? nullptr : &timeText) : std::get_if<std::string>(&value);
    if (text) {
        // Always a literal string: never a formula, whatever the text starts with.
        if (isPlainText(*text)) {
            writeText(ws, row, column, *text);
            rememberText(row, column, *text);
            noteWidth(column, static_cast<double>(text->size()));
        } else {
            const std::string clean = cellText(*text);
            writeText(ws, row, column, storedText(clean));
            rememberText(row, column, clean);
            noteWidth(column, displayWidth(clean));
        }
    } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
        writer_->writeNumber(ws, r, c, static_cast<double>(*number));
        noteWidth(column, numberWidth(*number));
    } else {
        const auto& t = *time;
        lxw_datetime dt{static_cast<int>(t.year),     t.month, t.day, t.hour, t.minute,
                        static_cast<double>(t.second)};
        writer_->writeDateTime(ws, r, c, dt, dateFormat_);
        noteWidth(column, kDateTimeWidth);
    }
    throwWriterFailure();
}

void XlsxWorkbook::addHyperlink(std::int32_t row, int column, const std::string& path) {
    lxw_worksheet* ws = sheet("Adding a hyperlink");
    if (row < 1 || row > kXlsxRowCount || column < 1 || column > LXW_COL_MAX) {
        fail("Adding a hyperlink failed: the cell is outside the sheet");
    }
    // The writer lets one link more through than a sheet may hold, and the application
    // then finds the file damaged.
    if (linksOnSheet_ >= kMaxHyperlinksPerSheet) {
        fail("Adding a hyperlink failed: a sheet holds at most " +
             std::to_string(kMaxHyperlinksPerSheet) + " links");
    }
    const std::string url = FileUrl(path);
    const std::string* shown = nullptr;
    if (static_cast<std::size_t>(column) < rowTexts_.size() &&
        rowTexts_[static_cast<std::size_t>(column)].first == row) {
        shown = &rowTexts_[static_cast<std::size_t>(column)].second;
    }
    // An empty cell shows the address, as the application does.
    const std::string text = shown ? *shown : cellText(path);
    const std::string stored = storedText(text);
    const auto r = static_cast<lxw_row_t>(row - 1);
    const auto c = static_cast<lxw_col_t>(column - 1);
    // Refused here, with the link itself, before the library would print its own complaint.
    if (longerThan(url, SheetMaxUrlLength(ws))) {
        refuseLimit(LXW_ERROR_WORKSHEET_MAX_URL_LENGTH_EXCEEDED, "Adding a hyperlink");
    }
    if (longerThan(stored, kMaxCellCharacters)) {
        refuseLimit(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED, "Adding a hyperlink");
    }
    writer_->writeUrl(ws, r, c, url, stored);
    ++linksOnSheet_;
    noteWidth(column, displayWidth(text));
    throwWriterFailure();
}

void XlsxWorkbook::autoFitColumn(const std::string& range) {
    lxw_worksheet* ws = sheet("AutoFit");
    const int column = columnOfRange(range);
    if (static_cast<std::size_t>(column) >= widths_.size() ||
        widths_[static_cast<std::size_t>(column)] == kNoWidth) {
        return;  // nothing shown in the column: it keeps its width
    }
    writer_->finish();
    CNumericLocale cLocale;
    const double width =
        std::min(kMaxColumnWidth, widths_[static_cast<std::size_t>(column)] * 1.1 + 1.0);
    const auto c = static_cast<lxw_col_t>(column - 1);
    check(worksheet_set_column(ws, c, c, width, nullptr), "AutoFit");
    throwWriterFailure();
}

void XlsxWorkbook::addSheet() {
    sheet("Adding a sheet");
    writer_->finish();
    CNumericLocale cLocale;
    newSheet();
    throwWriterFailure();
}

void XlsxWorkbook::addNamedSheet(const std::string& name) {
    sheet("Adding a sheet");
    writer_->finish();
    CNumericLocale cLocale;
    newSheet(name.c_str(), false);
    throwWriterFailure();
}

void XlsxWorkbook::setVisible(bool visible) {
    if (!visible || shown_) {
        return;
    }
    sheet("Showing the workbook");
    writer_->finish();
    const std::string lost = writer_->takeFailure();
    writer_.reset();
    CNumericLocale cLocale;
    lxw_workbook* workbook = workbook_;
    workbook_ = nullptr;
    sheet_ = nullptr;
    shown_ = true;
    try {
        std::vector<lxw_worksheet*> sheets;
        sheets.swap(sheets_);
        CloseWorkbookInto(workbook, sheets, tmpdir_, *pending_, ownsTempFile_, options_.events);
    } catch (...) {
        // Nothing half written stays behind; an output file keeps its old bytes.
        pending_.reset();
        if (ownsTempFile_) {
            RemoveRegisteredFile(path_);
        }
        throw;
    }
    pending_.reset();
    if (ownsTempFile_) {
        // Shown: the file now belongs to the application that opens it.
        UnregisterTempFile(path_);
    }
    if (options_.launcher) {
        try {
            options_.launcher->openWorkbook(path_);
        } catch (const std::exception& e) {
            // The file stays: it is all there is of the run.
            fail("The list could not be opened in the spreadsheet application (" +
                 std::string(e.what()) + "). It is saved as " + path_ + ".");
        }
    }
    if (!lost.empty()) {
        fail(lost);  // shown all the same: every other cell is there
    }
}

void CloseWorkbookInto(lxw_workbook* workbook, const std::vector<lxw_worksheet*>& sheets,
                       const std::string& tmpdir, PendingFile& pending, bool keepPrivate,
                       EventPump* events) {
    const std::string failure = "Cannot write the workbook " + pending.destination() + ": ";
    // The rows went to the writer's temporary files, whose write errors it ignores.
    bool rowsLost = false;
    std::string reason;
    PackageExpectations expected;
    std::uintmax_t largest = 0;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        FILE* rows = SheetRowFile(sheets[i]);
        if (rows && std::fflush(rows) != 0) {
            reason = std::string(" (") + std::strerror(errno) + ")";
        }
        rowsLost = rowsLost || (rows && std::ferror(rows));
        // Each sheet's part holds its rows whole.
        const long size = rows ? std::ftell(rows) : 0;
        const auto bytes = static_cast<std::uintmax_t>(size > 0 ? size : 0);
        expected.minimumSizes["xl/worksheets/sheet" + std::to_string(i + 1) + ".xml"] = bytes;
        largest = std::max(largest, bytes);
    }
    // The writer copies each sheet to a further temporary file at close; with ample room
    // none can be cut short, and the sheets need not be unpacked again to prove it.
    std::error_code ec;
    const auto room = fs::space(toFsPath(tmpdir.empty() ? "/tmp" : tmpdir), ec);
    expected.trustLargeParts = !ec && room.available > 4 * largest + kAmpleTempBytes;
    if (rowsLost) {
        lxw_workbook_free(workbook);
        fail(failure + "the temporary folder could not hold the rows" + reason);
    }
    runWhileHandlingEvents(
        [&] {
            lxw_error error;
            int closeErrno;
            {
                CNumericLocale cLocale;
                errno = 0;
                error = workbook_close(workbook);
                closeErrno = errno;
            }
            if (error != LXW_NO_ERROR) {
                const std::string detail =
                    closeErrno ? std::string(" (") + std::strerror(closeErrno) + ")" : "";
                fail(failure + lxw_strerror(error) + detail);
            }
            try {
                CheckWorkbookPackage(pending.openName(), expected);
            } catch (const Failure& incomplete) {
                fail(failure + incomplete.what());
            }
            pending.commit(keepPrivate);
        },
        events);
}

}  // namespace quorvane
