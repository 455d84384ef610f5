/*
 * Runs the compare subcommand. parseCompareOptions turns the arguments into CompareOptions. The
 * output place and both snapshots are then checked before anything is read, and a
 * SnapshotComparison reads both snapshots before anything is written. The comparison goes out as
 * CSV or JSON Lines through a text output, or as a workbook. The workbook is saved to a named
 * file, written to a nameless pending file that is then copied to standard output, shown through
 * the desktop launcher when no output is given, or made by a test factory. filtersOf is handed to
 * the comparison to rebuild a run's filter from its arguments.
 */
#include "compare_command.h"

#include <ostream>

#include "list_options.h"
#include "listing/object_factory.h"
#include "output_target.h"
#include "platform/output_place.h"
#include "platform/paths.h"
#include "platform/resolved_path.h"
#include "platform/spreadsheet_launcher.h"
#include "snapshot/comparison_report.h"
#include "snapshot/snapshot_comparison.h"
#include "terminal_text.h"
#include "workbook/pending_file.h"
#include "workbook/pending_text_file.h"
#include "workbook/xlsx_workbook.h"

namespace quorvane {

namespace {

// Printed to `out` for --help, and to `err` after every usage error.
const char* const kCompareUsage =
    "Usage: quorvane-list compare OLD NEW [--output FILE] [--format xlsx|csv|jsonl]\n";

enum class CompareFormat { kXlsx, kCsv, kJsonLines };

struct CompareOptions {
    std::string oldFile;
    std::string newFile;
    // "" when not given; "-" for standard output.
    std::string output;
    CompareFormat format = CompareFormat::kXlsx;
    bool help = false;
};

// Case-insensitive, and `text` must be strictly longer than `end`, so ".csv" alone does not match
// but "OUT.CSV" does; `end` is compared as given, so it must be lowercase.
bool endsWith(const std::string& text, const std::string& end) {
    std::string lower = text;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower.size() > end.size() &&
           lower.compare(lower.size() - end.size(), end.size(), end) == 0;
}

// Each option takes its value as "--name=value" or from the next argument, which the value lambda
// then consumes. --help returns before the file count is checked, so "compare -h" needs no
// snapshots.
CompareOptions parseCompareOptions(const std::vector<std::string>& args, bool outIsTerminal) {
    CompareOptions options;
    std::vector<std::string> files;
    std::string format;
    bool formatGiven = false;
    bool outputGiven = false;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&](const std::string& name) {
            if (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0) {
                return arg.substr(name.size() + 1);
            }
            if (i + 1 >= args.size()) {
                throw UsageError(name + " needs a value");
            }
            return args[++i];
        };
        // After "--", and for "-" or an empty argument, the argument is taken as a snapshot name
        // rather than an option.
        if (optionsEnd || arg == "-" || arg.empty() || arg[0] != '-') {
            files.push_back(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "-o" || arg.rfind("--output", 0) == 0) {
            options.output = value(arg == "-o" ? "-o" : "--output");
            outputGiven = true;
        } else if (arg.rfind("--format", 0) == 0) {
            format = value("--format");
            formatGiven = true;
        } else {
            throw UsageError("unknown option " + arg);
        }
    }
    if (options.help) {
        return options;
    }
    // The two snapshots are taken in order: the first is OLD, the second NEW.
    if (files.size() != 2) {
        throw UsageError("compare needs two snapshots, OLD and NEW, not " +
                         std::to_string(files.size()));
    }
    options.oldFile = files[0];
    options.newFile = files[1];
    // Catches "--output=" or "-o ''", which give an empty name.
    if (outputGiven && options.output.empty()) {
        throw UsageError("--output needs a file name");
    }
    // --format wins over the output's extension. For example, "--output diff.jsonl" alone gives
    // JSON Lines, "--format csv" gives the name "list.csv" and so CSV, and no output and no format
    // gives a workbook.
    const std::string name = formatGiven ? "list." + format : options.output;
    options.format = endsWith(name, ".csv")     ? CompareFormat::kCsv
                     : endsWith(name, ".jsonl") ? CompareFormat::kJsonLines
                                                : CompareFormat::kXlsx;
    // An unknown --format such as "txt" first falls through to kXlsx above and is refused here.
    if (formatGiven && format != "xlsx" && format != "csv" && format != "jsonl") {
        throw UsageError("--format of compare must be xlsx, csv or jsonl, not \"" + format + "\"");
    }
    // Only reachable through --format: a format taken from the output name implies a non-empty
    // output.
    if (options.format != CompareFormat::kXlsx && options.output.empty()) {
        throw UsageError("--format " + format +
                         " needs --output FILE, or --output - for standard output");
    }
    if (options.format == CompareFormat::kXlsx && options.output == "-" && outIsTerminal) {
        throw UsageError(
            "will not write a workbook to a terminal: send standard output to a file or a "
            "program, or give --format csv or jsonl");
    }
    return options;
}

// The filters a run was given, from its arguments: a file of the other run that they leave
// out was not seen, not removed. Hidden means a dot name here: the attribute of a file
// that is gone cannot be read.
FileTaker filtersOf(const std::vector<std::string>& arguments) {
    // An unparsable argument list or an inactive filter yields a default-constructed FileTaker.
    ListOptions options;
    try {
        options = ParseListOptions(arguments);
    } catch (const UsageError&) {
        return {};
    }
    if (!options.filter.active()) {
        return {};
    }
    // For "a/b/c.txt", walksFolder is asked about "a" and then "a/b", and takesFile about "c.txt".
    // Any refusal leaves the file out.
    return [filter = options.filter](std::string_view below, std::optional<std::int64_t> size,
                                     std::optional<std::int64_t> modified) {
        // Hiddenness is judged lazily, from a leading dot only; `name` is a view into `below`, so
        // it is valid only during the call.
        const auto hiddenName = [](std::string_view name) {
            return [name] { return !name.empty() && name[0] == '.'; };
        };
        std::size_t start = 0;
        for (auto at = below.find(kSeparator); at != std::string_view::npos;
             at = below.find(kSeparator, at + 1)) {
            const std::string_view name = below.substr(start, at - start);
            if (!filter.walksFolder(below.substr(0, at), name, hiddenName(name))) {
                return false;
            }
            start = at + 1;
        }
        const std::string_view name = below.substr(start);
        if (!filter.takesFile(below, name, hiddenName(name))) {
            return false;
        }
        // A file with no recorded size or time is taken without judging its facts.
        if (!filter.needsStat() || !size || !modified) {
            return true;
        }
        FileStat stat;
        stat.known = stat.regular = true;
        stat.size = *size;
        stat.modifiedSeconds = *modified;
        return filter.takesFacts(stat);
    };
}

// A snapshot must be a file that is there; SQLite would make an empty database of a name
// that leads nowhere.
void checkSnapshotFile(const std::string& file, const OutputPlace* place) {
    const ResolvedPath path = ResolvePath(file);
    if (path.kind == ResolvedPath::Kind::kMissing) {
        throw SnapshotUnreadable(file, path.reason.empty() ? "no such file" : path.reason);
    }
    if (path.kind != ResolvedPath::Kind::kFile) {
        throw SnapshotUnreadable(file, "it is not a regular file");
    }
    // Refuses an output that resolves to the same file as this snapshot; both identities must be
    // known for the refusal to apply.
    if (place && place->identity() && path.identity && *place->identity() == *path.identity) {
        throw UsageError("will not write over " + place->given() + ": it is a snapshot to compare");
    }
}

}  // namespace

int RunCompareCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      const ObjectFactory* factory, bool outIsTerminal) {
    // Prefixes the message and, for usage errors, appends the usage text; every failure returns 2.
    const auto fail = [&](const std::string& message, bool usage) {
        err << "quorvane-list compare: " << TerminalText(message) << "\n";
        if (usage) {
            err << kCompareUsage;
        }
        return 2;
    };
    CompareOptions options;
    std::shared_ptr<const OutputPlace> place;
    try {
        options = parseCompareOptions(args, outIsTerminal);
        if (options.help) {
            out << kCompareUsage;
            return 0;
        }
        // A named output is opened now, so its problems are reported before either snapshot is
        // read.
        if (!options.output.empty() && options.output != "-") {
            place = OpenOutputPlace(options.output);
        } else if (options.output.empty() && !factory && !SpreadsheetAppInstalled()) {
            throw UsageError(
                "no spreadsheet application that shows a window is installed to open the "
                "comparison; use --output FILE.xlsx to save it");
        }
        // Both snapshots are checked against the same place, so an output that is either of them
        // is refused.
        checkSnapshotFile(options.oldFile, place.get());
        checkSnapshotFile(options.newFile, place.get());
    } catch (const UsageError& e) {
        return fail(e.what(), true);
    } catch (const std::exception& e) {
        return fail(e.what(), false);
    }
    try {
        // Everything is read before anything is written: a damaged snapshot writes nothing.
        SnapshotComparison comparison(options.oldFile, options.newFile, filtersOf);
        if (options.format != CompareFormat::kXlsx) {
            std::unique_ptr<PendingTextFile> file;
            TextOutput text = OpenTextOutput(options.output, out, place, file);
            WriteComparisonText(
                comparison,
                options.format == CompareFormat::kCsv ? TextFormat::kCsv : TextFormat::kJsonLines,
                text.write);
            // The text output is committed only after every row has been written.
            text.commit();
        } else {
            std::shared_ptr<PendingFile> copy;
            // A workbook for standard output is first written whole into a nameless temporary
            // file, and then copied to `out` below.
            if (options.output == "-") {
                copy = PendingFile::Nameless(TemporaryFolder());
            }
            DesktopSpreadsheetLauncher launcher;
            std::unique_ptr<Spreadsheet> sheet;
            if (options.output.empty() && factory) {
                sheet = factory->createSpreadsheet(kSpreadsheetClass);
            } else {
                XlsxWorkbook::Options o;
                o.into = copy;
                o.outputPlace = place;
                // The launcher is used only when no output was given; for a file or for standard
                // output, the workbook is only saved.
                o.launcher = options.output.empty() ? &launcher : nullptr;
                o.firstSheet = "Summary";
                sheet = std::make_unique<XlsxWorkbook>(o);
            }
            WriteComparisonSheets(comparison, Require(sheet.get()));
            if (copy) {
                copy->copyTo(out, "standard output");
            }
        }
        // Follows diff: 1 when any change was found, 0 when none was found.
        return comparison.anyChange() ? 1 : 0;
    } catch (const std::exception& e) {
        return fail(e.what(), false);
    }
}

}  // namespace quorvane
