/*
 * Turns the quorvane-list arguments into checked ListOptions. CLI11 first gathers each option as
 * raw text into locals, and the helpers in the unnamed namespace then convert that text into
 * layouts, glob patterns, byte sizes and epoch seconds, each throwing UsageError. After that come
 * the checks that span several options: the size and time ranges, --layout against --columns,
 * --link against the shown columns, and the format against --output, the terminal and the
 * workbook-only sheets. --help and --version return before any value is converted. The format is
 * settled only after the output name is known, because it may come from that name's extension.
 */
#include "list_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "listing/calendar_time.h"

namespace quorvane {

const char* const kListUsage =
    "Usage: quorvane-list [--layout N | --columns LIST] [--output FILE] [OPTION]... PATH...\n"
    "       quorvane-list compare OLD NEW [--output FILE] [--format FORMAT]\n";

const char* const kListHelp =
    "Writes the names of the files in the given folders into a spreadsheet.\n"
    "\n"
    "Each folder PATH is listed together with every folder below it; a file PATH\n"
    "becomes a single row. Without --output the workbook opens in the spreadsheet\n"
    "application.\n"
    "\n"
    "  --layout N        1 full path (default); 2 folder and name; 3 full path as a\n"
    "                    link; 4 folder, name, size and modification time\n"
    "  --columns LIST    the columns, comma-separated, under a header row: path,\n"
    "                    folder, name, ext, size, modified, created, accessed,\n"
    "                    owner, group, mode, sha256\n"
    "  --link            the path column as a link to the file\n"
    "  -o, --output FILE save the list to FILE instead of opening it; - writes it\n"
    "                    to standard output\n"
    "  --format FORMAT   xlsx, csv, jsonl (JSON Lines) or sqlite (a snapshot); by\n"
    "                    default from the output's extension (.sqlite and .db for\n"
    "                    sqlite), else xlsx\n"
    "  --include GLOB    list only files that match GLOB (repeatable)\n"
    "  --exclude GLOB    leave out files and folders that match GLOB (repeatable);\n"
    "                    a folder left out is not walked\n"
    "  --skip-hidden     leave out hidden files and folders\n"
    "  --min-size SIZE   leave out files smaller than SIZE bytes (K, M, G, T: 1024)\n"
    "  --max-size SIZE   leave out files larger than SIZE; equal limits are fine\n"
    "  --newer TIME      list only files modified at TIME or later: YYYY-MM-DD or\n"
    "                    YYYY-MM-DDThh:mm:ss, local time; a time the clock skips\n"
    "                    is refused, one it shows twice is the first\n"
    "  --older TIME      list only files modified before TIME, which must be later\n"
    "                    than --newer\n"
    "  --report          add a sheet \"Report\": the command, the folders, when it\n"
    "                    ran, the totals and every file or folder left out (.xlsx)\n"
    "  --summary         add sheets \"Folders\" (each folder's totals with all\n"
    "                    below it), \"Types\" (per extension) and, with the sha256\n"
    "                    column, \"Duplicates\" (.xlsx)\n"
    "  --no-subfolders   list only the folders given, not the folders below them\n"
    "  -q, --quiet       no progress bar and no messages\n"
    "  -h, --help        show this help\n"
    "  --version         show the version\n"
    "\n"
    "A GLOB without \"/\" matches a name; one with \"/\" matches the path below the\n"
    "listed folder. \"*\" and \"?\" stay within a name, \"**\" crosses folders.\n"
    "As in .gitignore, a leading \"/\" ties a GLOB to the listed folder (\"/docs\"),\n"
    "and a final \"/\" keeps it to folders (\"docs/\": every folder named docs; with\n"
    "--include, the files below them). A GLOB that can match nothing (\"/\", \"[]\",\n"
    "\"[z-a]\") is refused.\n"
    "\n"
    "Every folder is walked once, whatever path leads to it. A linked folder is\n"
    "followed only when its target lies outside every folder being listed (neither\n"
    "inside one nor holding one), and then once; a target inside is listed under\n"
    "its own path.\n"
    "\n"
    "A folder that cannot be read, or a file whose facts or contents cannot be\n"
    "read, is named on standard error; the run goes on and ends with exit status 1.\n"
    "\n"
    "A snapshot (--format sqlite) is an SQLite database of every fact of each file,\n"
    "whatever --columns says (the sha256 column adds checksums), and of everything\n"
    "the run could not read. \"quorvane-list compare OLD NEW\" tells what changed\n"
    "between two snapshots: files added, removed, changed, moved, and those one run\n"
    "did not see (outside its paths, or under a folder it could not read), with the\n"
    "folders' totals; as a workbook, or with --format csv or jsonl one row per\n"
    "change. compare exits as diff does: 0 nothing changed, 1 changes, 2 trouble.\n"
    "(\"./compare\" lists a folder of that name.)\n";

namespace {

// Each byte goes through unsigned char, so bytes above 127 never reach std::tolower as negative
// values, which it does not accept.
std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The match is exact and case-sensitive, so "XLSX" or "Csv" is refused.
ListFormat parseFormat(const std::string& text) {
    if (text == "xlsx") {
        return ListFormat::kXlsx;
    }
    if (text == "csv") {
        return ListFormat::kCsv;
    }
    if (text == "jsonl") {
        return ListFormat::kJsonLines;
    }
    if (text == "sqlite") {
        return ListFormat::kSqlite;
    }
    throw UsageError("--format must be xlsx, csv, jsonl or sqlite, not \"" + text + "\"");
}

// The extension test ignores case but needs at least one character before the extension:
// "List.CSV" gives kCsv, while ".csv" alone, "-" and "" all fall through to kXlsx.
ListFormat formatOfName(const std::string& output) {
    const std::string name = lowerCase(output);
    const auto endsWith = [&](const std::string& end) {
        return name.size() > end.size() &&
               name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    return endsWith(".csv")                         ? ListFormat::kCsv
           : endsWith(".jsonl")                     ? ListFormat::kJsonLines
           : endsWith(".sqlite") || endsWith(".db") ? ListFormat::kSqlite
                                                    : ListFormat::kXlsx;
}

// Bytes, or a number with K, M, G or T: powers of 1024.
std::int64_t parseSize(const std::string& option, const std::string& text) {
    // This builds the exception instead of throwing it, so every failure site reads `throw bad()`
    // and carries the same message.
    const auto bad = [&] {
        return UsageError(option + " must be a size in bytes, or with K, M, G or T (powers of " +
                          "1024), not \"" + text + "\"");
    };
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    // The text must start with a digit and may carry at most one character after the digits: "10K"
    // passes this check, while "10KB", "K" and "" are refused here.
    if (digits == 0 || digits + 1 < text.size()) {
        throw bad();
    }
    int shift = 0;
    if (digits < text.size()) {
        const auto unit = std::string("KMGT").find(
            static_cast<char>(std::toupper(static_cast<unsigned char>(text[digits]))));
        if (unit == std::string::npos) {
            throw bad();
        }
        // A unit at index 0 to 3 of "KMGT" gives a shift of 10, 20, 30 or 40 bits: "2M" becomes 2
        // << 20 = 2097152.
        shift = 10 * (static_cast<int>(unit) + 1);
    }
    std::int64_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        // The check runs before each step and keeps value * 10 + 9 within int64, so no digit
        // string can overflow.
        if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10) {
            throw bad();
        }
        value = value * 10 + (text[i] - '0');
    }
    // The shift must not push bits past the sign: for T, max >> 40 is 8388607, so "8388607T" is
    // accepted and "8388608T" is refused.
    if (value > (std::numeric_limits<std::int64_t>::max() >> shift)) {
        throw bad();
    }
    return value << shift;
}

std::string isoText(const LocalDateTime& t) {
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d",
                  static_cast<long long>(t.year), t.month, t.day, t.hour, t.minute, t.second);
    return text;
}

// "YYYY-MM-DD" or "YYYY-MM-DDThh:mm:ss" in local time, as seconds since 1970. A time shown
// twice is the first; a time the clock skips is refused, as either guess would list files
// the user did not mean.
std::int64_t parseTime(const std::string& option, const std::string& text) {
    // This returns the exception as bad() does in parseSize, and number() below throws it on any
    // character that is not a digit.
    const auto bad = [&] {
        return UsageError(option + " must be a date, YYYY-MM-DD, or a date and time, " +
                          "YYYY-MM-DDThh:mm:ss, not \"" + text + "\"");
    };
    const auto number = [&](std::size_t at, std::size_t length) {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                throw bad();
            }
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    // The size test comes first, and || stops as soon as it fails, so text[4] and the later
    // indexes are read only in strings of 10 or 19 characters. Every position that number() reads
    // is therefore in range.
    if ((text.size() != 10 && text.size() != 19) || text[4] != '-' || text[7] != '-' ||
        (text.size() == 19 && (text[10] != 'T' || text[13] != ':' || text[16] != ':'))) {
        throw bad();
    }
    LocalDateTime time{number(0, 4), number(5, 2), number(8, 2)};
    if (text.size() == 19) {
        time.hour = number(11, 2);
        time.minute = number(14, 2);
        time.second = number(17, 2);
    }
    // February is listed with 29 days and loses one outside leap years: 2000 is a leap year, 1900
    // is not, so "1900-02-29" is refused. A second of 60 is refused too.
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (time.year % 4 == 0 && time.year % 100 != 0) || time.year % 400 == 0;
    if (time.month < 1 || time.month > 12 || time.day < 1 ||
        time.day > kDays[time.month - 1] - (time.month == 2 && !leap ? 1 : 0) || time.hour > 23 ||
        time.minute > 59 || time.second > 59) {
        throw bad();
    }
    // An empty `seconds` means the wall-clock time falls in a gap, and skippedFrom and skippedTo
    // then give the two sides of that gap for the message.
    const LocalTimeReading reading = ReadLocalTime(time);
    if (!reading.seconds) {
        throw UsageError(
            option + " " + text + " does not exist in local time: the clock goes from " +
            isoText(reading.skippedFrom) + " straight to " + isoText(reading.skippedTo));
    }
    return *reading.seconds;
}

// An empty pattern is refused here. Anything GlobPattern rejects with invalid_argument comes back
// as a UsageError that starts with the option's name.
GlobPattern parsePattern(const std::string& option, const std::string& text) {
    if (text.empty()) {
        throw UsageError(option + " needs a pattern, not \"\"");
    }
    try {
        return GlobPattern(text);
    } catch (const std::invalid_argument& e) {
        throw UsageError(option + " " + e.what());
    }
}

// Only the single characters 1 to 4 are accepted, so "01", " 1" and "" are all refused.
int parseLayout(const std::string& text) {
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '4') {
        return text[0] - '0';
    }
    throw UsageError("--layout must be 1, 2, 3 or 4, not \"" + text + "\"");
}

// CLI11's message, said the way the command says the rest.
[[noreturn]] void throwUsage(const CLI::ParseError& error) {
    const std::string text = error.what();
    const auto colon = text.find(':');
    // An ArgumentMismatch whose text ends in "missing" is reworded as the part before its first
    // colon followed by " needs a value". Any other parse error keeps CLI11's own text.
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) && colon != std::string::npos &&
        text.size() >= 7 && text.compare(text.size() - 7, 7, "missing") == 0) {
        throw UsageError(text.substr(0, colon) + " needs a value");
    }
    throw UsageError(text);
}

}  // namespace

ListOptions ParseListOptions(const std::vector<std::string>& args, bool outIsTerminal) {
    ListOptions options;
    std::string layout;
    std::string columns;
    std::string output;
    std::string format;
    std::vector<std::string> includes;
    std::vector<std::string> excludes;
    std::string minSize;
    std::string maxSize;
    std::string newer;
    std::string older;
    CLI::App app("", "quorvane-list");
    // With no arguments this removes CLI11's own help flag, so -h and --help below are plain flags
    // that fill options.help instead of making parse throw.
    app.set_help_flag();
    // Unknown arguments are kept in remaining() instead of failing the parse. They are rejected
    // only after the help and version check, so --help still wins over an unknown option.
    app.allow_extras();
    // A value given twice counts as given last, as scripts that add to a command expect.
    const auto last = CLI::MultiOptionPolicy::TakeLast;
    app.add_flag("-h,--help", options.help);
    app.add_flag("--version", options.version);
    app.add_option("--layout", layout)->multi_option_policy(last);
    app.add_option("--columns", columns)->multi_option_policy(last);
    app.add_flag("--link", options.link);
    app.add_option("-o,--output", output)->multi_option_policy(last);
    app.add_option("--format", format)->multi_option_policy(last);
    // Each --include or --exclude takes exactly one value, so the words after it go on to PATH.
    // Repeating the option appends to the vector, where the options above take the last value
    // given.
    app.add_option("--include", includes)->allow_extra_args(false);
    app.add_option("--exclude", excludes)->allow_extra_args(false);
    app.add_flag("--skip-hidden", options.filter.skipHidden);
    app.add_option("--min-size", minSize)->multi_option_policy(last);
    app.add_option("--max-size", maxSize)->multi_option_policy(last);
    app.add_option("--newer", newer)->multi_option_policy(last);
    app.add_option("--older", older)->multi_option_policy(last);
    app.add_flag("--report", options.report);
    app.add_flag("--summary", options.summary);
    // The "!" turns this into a negated flag: --no-subfolders stores false into `subfolders`,
    // which starts out true.
    app.add_flag("!--no-subfolders", options.subfolders);
    app.add_flag("-q,--quiet", options.quiet);
    app.add_option("PATH", options.paths);
    try {
        // CLI11 takes the arguments last to first.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        throwUsage(error);
    }
    // Any missing value has already thrown inside parse. Past that point, a bad --layout, glob or
    // size next to --help still shows the help.
    if (options.help || options.version) {
        return options;
    }
    // A leftover "--" is allowed. Any other leftover argument is an unknown option.
    for (const auto& extra : app.remaining()) {
        if (extra != "--") {
            throw UsageError("unknown option " + extra);
        }
    }
    // The count check catches "--layout=", whose empty value reaches parseLayout and is refused
    // there instead of being read as "not given".
    if (!layout.empty() || app.count("--layout") > 0) {
        options.layout = parseLayout(layout);
    }
    for (const auto& pattern : includes) {
        options.filter.includes.push_back(parsePattern("--include", pattern));
    }
    for (const auto& pattern : excludes) {
        options.filter.excludes.push_back(parsePattern("--exclude", pattern));
    }
    // The size and time limits are parsed only when their option appears, so the ones left out
    // stay unset in the filter.
    if (app.count("--min-size") > 0) {
        options.filter.minSize = parseSize("--min-size", minSize);
    }
    if (app.count("--max-size") > 0) {
        options.filter.maxSize = parseSize("--max-size", maxSize);
    }
    if (app.count("--newer") > 0) {
        options.filter.newer = parseTime("--newer", newer);
    }
    if (app.count("--older") > 0) {
        options.filter.older = parseTime("--older", older);
    }
    // Limits that leave nothing between them would list nothing, which is never what was meant.
    const FileFilter& filter = options.filter;
    // Equal sizes pass, because a file of exactly that size matches both limits.
    if (filter.minSize && filter.maxSize && *filter.minSize > *filter.maxSize) {
        throw UsageError("--min-size " + minSize + " is more than --max-size " + maxSize +
                         ": no file can be both");
    }
    // Equal times are refused: --newer includes its own time and --older excludes its own, so the
    // same time leaves an empty range.
    if (filter.newer && filter.older && *filter.newer >= *filter.older) {
        throw UsageError("--newer " + newer + " is not before --older " + older +
                         ": no file can be modified at or after the one and before the other");
    }
    if (app.count("--columns") > 0) {
        // The conflict is checked only when --columns is given: a non-zero layout here can only
        // have come from --layout.
        if (options.layout != 0) {
            throw UsageError("--layout and --columns cannot be given together");
        }
        try {
            options.columns = ParseColumnList(columns);
        } catch (const std::invalid_argument& e) {
            throw UsageError("--columns: " + std::string(e.what()));
        }
    }
    if (options.link) {
        // When neither --columns nor --layout is given, the columns checked are those of layout 1,
        // the default.
        const auto& shown = options.columns.empty()
                                ? LayoutColumns(options.layout == 0 ? 1 : options.layout)
                                : options.columns;
        if (std::find(shown.begin(), shown.end(), Column::kPath) == shown.end()) {
            throw UsageError("--link needs the path column");
        }
    }
    // "--output=" is refused. Without --output at all, `output` stays "" and the workbook is
    // opened instead of saved.
    if (app.count("--output") > 0 && output.empty()) {
        throw UsageError("--output needs a file name");
    }
    options.output = output;
    // A given --format wins over the extension, so "--output - --format csv" writes CSV; "-" on
    // its own falls back to xlsx.
    options.format = app.count("--format") > 0 ? parseFormat(format) : formatOfName(output);
    // "text" here means every format other than xlsx, sqlite included.
    const bool text = options.format != ListFormat::kXlsx;
    // When `output` is empty, formatOfName gives xlsx, so this fires only when --format was given,
    // and `format` in the message is always the user's own value.
    if (text && output.empty()) {
        throw UsageError("--format " + format +
                         " needs --output FILE, or --output - for standard output");
    }
    // A snapshot sent to "-" on a terminal is refused before the --link, --report and --summary
    // checks.
    if (options.format == ListFormat::kSqlite && output == "-" && outIsTerminal) {
        throw UsageError(
            "will not write a snapshot to a terminal: send standard output to a "
            "file or a program");
    }
    if (text && options.link) {
        throw UsageError("--link makes links in .xlsx only");
    }
    if (text && options.report) {
        throw UsageError("--report adds a sheet to a workbook: it needs --format xlsx");
    }
    if (text && options.summary) {
        throw UsageError("--summary adds sheets to a workbook: it needs --format xlsx");
    }
    // Only xlsx is left at this point: a workbook may go to "-" only when standard output is not a
    // terminal.
    if (!text && output == "-" && outIsTerminal) {
        throw UsageError(
            "will not write a workbook to a terminal: send standard output to a file or a "
            "program, or give --format csv or jsonl");
    }
    // The missing-PATH check comes last, so any error in an option's value is reported ahead of
    // it.
    if (options.paths.empty()) {
        throw UsageError("no PATH given");
    }
    return options;
}

}  // namespace quorvane
