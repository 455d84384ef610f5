#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "listing/row_sink.h"
#include "workbook/spreadsheet.h"

namespace quorvane {

enum class TextFormat { kCsv, kJsonLines };

// The rows of a listing as text: CSV (RFC 4180: a header row, fields separated by commas,
// quoted where they must be, lines ending in CR LF) or JSON Lines (one object per file, the
// columns its keys). UTF-8 without a byte order mark; sizes as integers, times in ISO 8601
// with the local offset, what is not known empty (null in JSON). Text that is not UTF-8 is
// escaped the same way in both, see EscapedText. Written in pieces through `write`; `commit`
// puts the whole in its place. `workingFile` is the file written meanwhile, if any. A write
// that fails is reported by finish, not by every row after it.
class TextRows : public RowSink {
  public:
    TextRows(ColumnChoice choice, TextFormat format, std::function<void(std::string_view)> write,
             std::function<void()> commit, std::string workingFile = {});

    void start() override;
    void write(const FileRow& row) override;
    void finish(const RunReport& report) override;
    std::string workingFile() const override { return workingFile_; }

  private:
    void flushIfFull();
    void appendText(std::string_view text);
    void appendTime(std::int64_t seconds);
    void appendNumber(std::int64_t number);
    void appendMissing();

    ColumnChoice choice_;
    TextFormat format_;
    std::function<void(std::string_view)> write_;
    std::function<void()> commit_;
    std::string workingFile_;
    // The first write that failed: what follows is dropped, and finish reports it once.
    std::exception_ptr failure_;
    std::string buffer_;
    std::string escaped_;
    // The last time written: files made together share their times.
    std::int64_t lastSeconds_ = 0;
    std::string lastTime_;
};

// Text as both formats hold it. Text that is UTF-8 and holds neither "\\" nor "\x" with two
// hex digits is left as it is. Other text has each byte that is not part of a UTF-8
// character written as "\xHH" and each backslash as "\\": undoing the two escapes gives
// back the bytes of any text. On Windows, whose names are UTF-16, text stays as it is.
// Returns `text` itself, or `scratch` holding the escaped form.
std::string_view EscapedText(std::string_view text, std::string& scratch);

// Appends `raw` to `out` as one field of `format`: escaped (see EscapedText), then quoted
// where CSV needs it, always as a JSON string. `scratch` holds the escaped form meanwhile.
void AppendTextField(std::string& out, std::string_view raw, TextFormat format,
                     std::string& scratch);

// The first line of a CSV list of these columns: their names, CR LF at its end.
std::string CsvHeaderLine(const std::vector<Column>& columns);

// "YYYY-MM-DDThh:mm:ss+hh:mm": the local time of `seconds` with its offset from UTC. In UTC,
// "...Z", where the offset has seconds or the local year lies outside 0000 to 9999; such a
// year with its sign and at least five digits ("+10000-01-01T00:00:00Z").
std::string IsoLocalTime(std::int64_t seconds);

}  // namespace quorvane
