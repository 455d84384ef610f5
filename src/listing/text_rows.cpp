/*
 * Buffers listing rows as CSV or JSON Lines text and hands the buffer to the write callback in
 * pieces of at least 64 KiB, then calls commit once at the end. start adds the CSV header, each
 * write appends one line per file and flushes once the buffer is full, and finish writes what
 * remains and commits, or rethrows the first write failure instead. Text fields pass through
 * EscapedText, which keeps non-UTF-8 bytes recoverable, then AppendTextField quotes them for the
 * format; times go through IsoLocalTime, with the last result cached.
 */
#include "listing/text_rows.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "listing/calendar_time.h"
#include "platform/paths.h"
#include "text/utf8.h"

namespace quorvane {

namespace {

// Written out once this much has gathered.
constexpr std::size_t kPieceBytes = 1 << 16;

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether text would be taken for an escape: "\\", or "\x" and two hex digits.
bool looksEscaped(std::string_view text) {
    // Checks each backslash in turn, since an early one may be harmless (as before a 'b') while a
    // later one starts "\\"; "\x" also needs two more characters, both hex, so "\x4" at the end of
    // the text does not count.
    for (std::size_t at = text.find('\\'); at != std::string_view::npos;
         at = text.find('\\', at + 1)) {
        if (at + 1 < text.size() &&
            (text[at + 1] == '\\' || (text[at + 1] == 'x' && at + 3 < text.size() &&
                                      isHexDigit(text[at + 2]) && isHexDigit(text[at + 3])))) {
            return true;
        }
    }
    return false;
}

bool needsCsvQuotes(std::string_view text) {
    // One pass over the text: find_first_of would search the four characters for each byte.
    for (const char c : text) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string_view EscapedText(std::string_view text, std::string& scratch) {
    if constexpr (kSeparator == '\\') {
        return text;  // names are UTF-16 there, and paths are full of backslashes
    }
    // ASCII text without a backslash can hold neither a bad byte nor anything taken for an escape,
    // so it is returned as it is without a copy.
    bool plainAscii = true;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\\') {
            plainAscii = false;
            break;
        }
    }
    if (plainAscii) {
        return text;
    }
    const std::string whole(text);
    if (isValidUtf8(whole) && !looksEscaped(text)) {
        return text;
    }
    // scratch is reused between calls and the returned view points into it, so the view is good
    // only until the next call with the same scratch.
    scratch.clear();
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < whole.size();) {
        char32_t cp = 0;
        // decodeUtf8At gives the length of the character at i, or 0 where that byte starts none;
        // e.g. a lone byte 0xE9 becomes "\xE9" (high nibble 14 gives 'E', low nibble 9 gives '9')
        // and i moves on one byte.
        const int length = decodeUtf8At(whole, i, cp);
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(whole[i]);
            scratch += "\\x";
            scratch += kHex[byte >> 4];
            scratch += kHex[byte & 15];
            ++i;
        } else {
            // A backslash is doubled, so a name holding the literal text "\x41" becomes "\\x41"
            // and cannot be read back as the byte it spells.
            if (whole[i] == '\\') {
                scratch += '\\';
            }
            scratch.append(whole, i, static_cast<std::size_t>(length));
            i += static_cast<std::size_t>(length);
        }
    }
    return scratch;
}

std::string IsoLocalTime(std::int64_t seconds) {
    const LocalDateTime local = LocalTimeOf(seconds);
    std::int64_t offset = LocalOffsetSeconds(local, seconds);
    // ISO 8601 offsets have no seconds (the local mean time of old zones has), and a year
    // past four digits needs its sign: both are written in UTC, which any reader can place.
    const bool utc = offset % 60 != 0 || local.year < 0 || local.year > 9999;
    const LocalDateTime t = utc ? UtcTimeOf(seconds) : local;
    char text[96];
    int n = 0;
    if (t.year >= 0 && t.year <= 9999) {
        n = std::snprintf(text, sizeof text, "%04lld", static_cast<long long>(t.year));
    } else {
        // Expanded: a sign and at least five digits. The magnitude of a 64-bit second count's
        // year fits a long long either way.
        n = std::snprintf(text, sizeof text, "%c%05lld", t.year < 0 ? '-' : '+',
                          static_cast<long long>(t.year < 0 ? -t.year : t.year));
    }
    n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n),
                       "-%02d-%02dT%02d:%02d:%02d", t.month, t.day, t.hour, t.minute, t.second);
    if (utc) {
        text[n++] = 'Z';
    } else {
        const char sign = offset < 0 ? '-' : '+';
        offset = offset < 0 ? -offset : offset;
        // Example: an offset of -19800 seconds gives sign '-', 19800 / 3600 = 5 hours and 19800 /
        // 60 % 60 = 30 minutes, written "-05:30".
        n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "%c%02lld:%02lld",
                           sign, static_cast<long long>(offset / 3600),
                           static_cast<long long>(offset / 60 % 60));
    }
    return std::string(text, static_cast<std::size_t>(n));
}

TextRows::TextRows(ColumnChoice choice, TextFormat format,
                   std::function<void(std::string_view)> write, std::function<void()> commit,
                   std::string workingFile)
    : choice_(std::move(choice)),
      format_(format),
      write_(std::move(write)),
      commit_(std::move(commit)),
      workingFile_(std::move(workingFile)) {
    // Room for a full piece plus slack, so the row that carries the buffer past kPieceBytes
    // usually fits without growing it.
    buffer_.reserve(kPieceBytes + 4096);
}

void TextRows::start() {
    if (format_ != TextFormat::kCsv) {
        return;
    }
    buffer_ += CsvHeaderLine(choice_.columns);
}

std::string CsvHeaderLine(const std::vector<Column>& columns) {
    std::string line;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        line += i == 0 ? "" : ",";
        line += ColumnName(columns[i]);
    }
    return line + "\r\n";
}

// Writes only once the buffer reaches kPieceBytes, so pieces go out at least that large and the
// remainder waits for finish.
void TextRows::flushIfFull() {
    if (buffer_.size() < kPieceBytes) {
        return;
    }
    try {
        write_(buffer_);
    } catch (...) {
        // Kept rather than thrown, so write returns normally; every later write returns at once,
        // and finish rethrows this one.
        failure_ = std::current_exception();
    }
    buffer_.clear();
}

void AppendTextField(std::string& out, std::string_view raw, TextFormat format,
                     std::string& scratch) {
    const std::string_view text = EscapedText(raw, scratch);
    if (format == TextFormat::kCsv) {
        // Example: the text ab"c is written as "ab""c": the field is wrapped in quotes and each
        // quote inside is doubled.
        if (!needsCsvQuotes(text)) {
            out += text;
            return;
        }
        out += '"';
        for (const char c : text) {
            out += c;
            if (c == '"') {
                out += '"';
            }
        }
        out += '"';
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 15];
                } else {
                    // Bytes of 0x80 and up are copied as they are: outside Windows, EscapedText
                    // has left only whole UTF-8 characters among them.
                    out += c;
                }
        }
    }
    out += '"';
}

void TextRows::appendText(std::string_view raw) {
    AppendTextField(buffer_, raw, format_, escaped_);
}

void TextRows::appendTime(std::int64_t seconds) {
    // The empty check makes the first call convert even when seconds equals the initial
    // lastSeconds_ of 0.
    if (lastTime_.empty() || seconds != lastSeconds_) {
        lastTime_ = IsoLocalTime(seconds);
        lastSeconds_ = seconds;
    }
    // Only JSON needs the time quoted; in CSV the ISO text holds no comma, quote or line break, so
    // it stays bare.
    if (format_ == TextFormat::kJsonLines) {
        buffer_ += '"';
        buffer_ += lastTime_;
        buffer_ += '"';
    } else {
        buffer_ += lastTime_;
    }
}

void TextRows::appendNumber(std::int64_t number) {
    char digits[24];
    // 24 characters hold any int64_t, whose longest form, -9223372036854775808, takes 20, so
    // to_chars cannot run out of room.
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    buffer_.append(digits, result.ptr);
}

void TextRows::appendMissing() {
    // CSV shows a missing value as an empty field between the commas already written.
    if (format_ == TextFormat::kJsonLines) {
        buffer_ += "null";
    }
}

void TextRows::write(const FileRow& row) {
    if (failure_) {
        return;
    }
    const bool json = format_ == TextFormat::kJsonLines;
    buffer_ += json ? "{" : "";
    // Without details, each column drawn from them is missing: null in JSON and empty in CSV.
    const FileDetails* details = row.details ? &*row.details : nullptr;
    for (std::size_t i = 0; i < choice_.columns.size(); ++i) {
        const Column column = choice_.columns[i];
        if (json) {
            buffer_ += i == 0 ? "\"" : ",\"";
            buffer_ += ColumnName(column);
            buffer_ += "\":";
        } else if (i > 0) {
            buffer_ += ',';
        }
        switch (column) {
            case Column::kPath:
                appendText(row.path);
                break;
            case Column::kFolder:
                appendText(row.folder());
                break;
            case Column::kName:
                appendText(row.name());
                break;
            case Column::kExt:
                appendText(ExtensionOf(row.name()));
                break;
            case Column::kSize:
                row.stat.known ? appendNumber(row.stat.size) : appendMissing();
                break;
            case Column::kModified:
                row.stat.known ? appendTime(row.stat.modifiedSeconds) : appendMissing();
                break;
            case Column::kCreated:
                details && details->createdSeconds ? appendTime(*details->createdSeconds)
                                                   : appendMissing();
                break;
            case Column::kAccessed:
                details ? appendTime(details->accessedSeconds) : appendMissing();
                break;
            case Column::kOwner:
                details ? appendText(details->owner) : appendMissing();
                break;
            case Column::kGroup:
                details ? appendText(details->group) : appendMissing();
                break;
            case Column::kMode:
                details ? appendText(details->mode) : appendMissing();
                break;
            case Column::kSha256:
                !row.sha256.empty() ? appendText(row.sha256) : appendMissing();
                break;
        }
    }
    // JSON Lines ends each object with LF; CSV rows end with CR LF, as the header does.
    buffer_ += json ? "}\n" : "\r\n";
    flushIfFull();
}

void TextRows::finish(const RunReport&) {
    if (failure_) {
        // The rest of the buffer is not written and commit_ is not called, so output that lost a
        // piece is not put in place.
        std::rethrow_exception(failure_);
    }
    if (!buffer_.empty()) {
        write_(buffer_);
        buffer_.clear();
    }
    commit_();
}

}  // namespace quorvane
