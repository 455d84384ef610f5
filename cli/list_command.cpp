#include "list_command.h"

#include "terminal_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>

#include "compare_command.h"
#include "folders/add_folder_command.h"
#include "folders/normalize_folder_path.h"
#include "list_options.h"
#include "listing/column_listing.h"
#include "listing/text_rows.h"
#include "listing/workbook_rows.h"
#include "output_target.h"
#include "platform/failure.h"
#include "platform/file_stat.h"
#include "platform/file_system_object.h"
#include "platform/output_place.h"
#include "platform/paths.h"
#include "platform/real_file_system.h"
#include "platform/resolved_path.h"
#include "platform/spreadsheet_launcher.h"
#include "snapshot/snapshot_rows.h"
#include "snapshot/snapshot_schema.h"
#include "snapshot/summary_rows.h"
#include "workbook/list_mark.h"
#include "workbook/pending_file.h"
#include "workbook/pending_text_file.h"
#include "workbook/xlsx_workbook.h"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

// Every message of the command goes through here, after its name.
void printMessage(std::ostream& err, const std::string& text) {
    err << "quorvane-list: " << TerminalText(text) << "\n";
}

// The first line of a file, up to its end of line; "" when it has none.
std::string firstLine(const std::string& path, std::size_t limit) {
    std::string start(limit, '\0');
    FILE* f = std::fopen(path.c_str(), "rb");
    start.resize(f ? std::fread(start.data(), 1, start.size(), f) : 0);
    if (f) {
        std::fclose(f);
    }
    const auto end = start.find('\n');
    return end == std::string::npos ? std::string() : start.substr(0, end + 1);
}

// Whether a JSON Lines line is an object with exactly these keys, in this order.
bool hasKeys(std::string_view line, const std::vector<Column>& columns) {
    std::size_t at = 0;
    const auto take = [&](std::string_view text) {
        if (line.substr(at, text.size()) != text) {
            return false;
        }
        at += text.size();
        return true;
    };
    if (!take("{")) {
        return false;
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if ((i > 0 && !take(",")) || !take("\"") || !take(ColumnName(columns[i])) || !take("\":")) {
            return false;
        }
        if (at < line.size() && line[at] == '"') {
            for (++at; at < line.size() && line[at] != '"'; ++at) {
                at += line[at] == '\\' ? 1 : 0;
            }
            if (!take("\"")) {
                return false;
            }
        } else {
            while (at < line.size() && line[at] != ',' && line[at] != '}') {
                ++at;
            }
        }
    }
    return take("}\n") && at == line.size();
}

// A list from an earlier run may be replaced; any other file is not ours to overwrite. A
// workbook is known by the mark every list carries, a text list by a first line that is the
// one this run writes.
bool isEarlierList(const OutputPlace& place, ListFormat format,
                   const std::vector<Column>& columns) {
    std::string name = place.name();
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const auto endsWith = [&](const std::string& extension) {
        return name.size() > extension.size() &&
               name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
    };
    const bool known = format == ListFormat::kXlsx     ? endsWith(".xlsx")
                       : format == ListFormat::kCsv    ? endsWith(".csv")
                       : format == ListFormat::kSqlite ? endsWith(".sqlite") || endsWith(".db")
                                                       : endsWith(".jsonl");
    if (!known) {
        return false;
    }
    return place.readExisting([&](const std::string& file) {
        if (format == ListFormat::kSqlite) {
            return IsSnapshotFile(file);
        }
        if (format == ListFormat::kXlsx) {
            return CarriesListMark(file);
        }
        // A line names at most every column, each as long as its longest name and quoted.
        const std::string line = firstLine(file, 64 * 1024);
        if (format == ListFormat::kJsonLines) {
            return hasKeys(line, columns);
        }
        return line == CsvHeaderLine(columns);
    });
}

[[noreturn]] void refuseListedOutput(const OutputPlace& place) {
    throw UsageError("will not write over " + place.given() + ": it is one of the files to list");
}

// The output must not be one of the files to list: a file named on the command line, or a
// file (other than a list from an earlier run) in a listed folder: with `subfolders`, one
// whose folder lies below a listed folder. What is judged is the file that would change,
// after the links that are followed. True when the output's folder is among those listed,
// so that it is judged already when the walk gets there.
bool checkOutputIsNoInput(
    const OutputPlace* place, ListFormat format, const std::vector<Column>& columns,
    const std::vector<ResolvedPath>& paths, bool subfolders,
    const std::function<std::vector<FolderIdentity>(const std::string&)>& lineageOf) {
    if (!place || place->kind() != OutputPlace::Kind::kFile) {
        return false;
    }
    bool clash = false;
    for (const auto& path : paths) {
        clash = clash || (!path.isFolder() && path.identity && path.identity == place->identity());
    }
    std::vector<FolderIdentity> chain = {place->folder()};
    if (subfolders) {
        const auto separator = place->path().rfind(kSeparator);
        const auto above = lineageOf(place->path().substr(0, separator + 1));
        if (!above.empty() && above.front() == place->folder()) {
            chain = above;
        }
    }
    bool inside = false;
    for (const auto& path : paths) {
        if (path.isFolder() && path.identity) {
            inside = inside || std::find(chain.begin(), chain.end(), *path.identity) != chain.end();
        }
    }
    if (!clash && inside) {
        clash = !isEarlierList(*place, format, columns);
    }
    if (clash) {
        refuseListedOutput(*place);
    }
    return inside;
}

// The arguments as a shell would take them back: each one that needs it in single quotes.
std::string commandLineText(const std::vector<std::string>& args) {
    std::string text = "quorvane-list";
    for (const auto& arg : args) {
        text += ' ';
        const bool plain =
            !arg.empty() && arg.find_first_not_of(
                                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                "0123456789-_./,:=+@%") == std::string::npos;
        if (plain) {
            text += arg;
            continue;
        }
        text += '\'';
        for (const char c : arg) {
            text += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        text += '\'';
    }
    return text;
}

// The folder with exactly one separator at its end.
std::string folderItem(const std::string& folder) {
    return NormalizeFolderPath(folder + kSeparator);
}

// Where the rows go: a workbook from `factory`, or a text list, to its file (which
// `textFile` then holds) or to `out` for standard output.
std::unique_ptr<RowSink> makeSink(const ListOptions& options, const ColumnChoice& choice,
                                  const ObjectFactory& factory, std::ostream& out,
                                  const std::shared_ptr<const OutputPlace>& place,
                                  std::unique_ptr<PendingTextFile>& textFile) {
    const bool checksums = std::find(choice.columns.begin(), choice.columns.end(),
                                     Column::kSha256) != choice.columns.end();
    if (options.format == ListFormat::kXlsx && options.summary) {
        return std::make_unique<SummaryRows>(factory, choice, options.report, checksums);
    }
    if (options.format == ListFormat::kXlsx) {
        return std::make_unique<WorkbookRows>(factory, choice, options.report);
    }
    auto [write, commit, workingFile, openName] =
        OpenTextOutput(options.output, out, place, textFile);
    if (options.format == ListFormat::kSqlite) {
        return std::make_unique<SnapshotRows>(checksums, std::move(write), std::move(commit),
                                              std::move(workingFile), std::move(openName));
    }
    return std::make_unique<TextRows>(
        choice, options.format == ListFormat::kCsv ? TextFormat::kCsv : TextFormat::kJsonLines,
        std::move(write), std::move(commit), std::move(workingFile));
}

std::int64_t secondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A one-line bar on standard error: share of items started and the current folder.
class TerminalProgress : public ProgressDisplay {
  public:
    TerminalProgress(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}
    ~TerminalProgress() override { finish(); }
    void setValue(double percent) override {
        percent_ = percent;
        draw();
    }
    void setText(const std::string& text) override {
        text_ = text;
        draw();
    }
    void finish() {
        if (enabled_ && drawn_) {
            err_ << "\r\033[K" << std::flush;
            drawn_ = false;
        }
    }

  private:
    void draw() {
        if (!enabled_) {
            return;
        }
        constexpr int kBarWidth = 24;
        const int filled = static_cast<int>(percent_ / 100.0 * kBarWidth + 0.5);
        std::string line = "[";
        line.append(static_cast<std::size_t>(filled), '#');
        line.append(static_cast<std::size_t>(kBarWidth - filled), ' ');
        line += "] ";
        line += std::to_string(static_cast<int>(percent_ + 0.5));
        line += "% ";
        line += TerminalText(text_);
        if (line.size() > 100) {
            // Cut on a character boundary, never inside a UTF-8 sequence.
            std::size_t cut = 97;
            while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
                --cut;
            }
            line.resize(cut);
            line += "...";
        }
        err_ << "\r\033[K" << line << std::flush;
        drawn_ = true;
    }

    std::ostream& err_;
    bool enabled_;
    bool drawn_ = false;
    double percent_ = 0;
    std::string text_;
};

}  // namespace

int RunListCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool errIsTerminal, const ObjectFactory* factory, bool outIsTerminal) {
    if (!args.empty() && args.front() == "compare") {
        return RunCompareCommand({args.begin() + 1, args.end()}, out, err, factory, outIsTerminal);
    }
    const auto usageError = [&](const std::string& message) {
        printMessage(err, message);
        err << kListUsage;
        return 2;
    };
    ListOptions options;
    try {
        options = ParseListOptions(args, outIsTerminal);
    } catch (const UsageError& e) {
        return usageError(e.what());
    }
    if (options.help) {
        out << kListUsage << "\n" << kListHelp;
        return 0;
    }
    if (options.version) {
        out << "quorvane-list " << QUORVANE_VERSION << "\n";
        return 0;
    }
    const bool toStandardOutput = options.output == "-";
    // Each path is looked at once, here, and what was found is handed on.
    std::vector<ResolvedPath> paths;
    std::shared_ptr<const OutputPlace> place;
    try {
        for (const auto& argument : options.paths) {
            paths.push_back(ResolvePath(argument));
            if (paths.back().kind == ResolvedPath::Kind::kMissing) {
                throw UsageError(paths.back().reason.empty()
                                     ? "no such file or folder: " + argument
                                     : "cannot read " + argument + ": " + paths.back().reason);
            }
        }
        if (toStandardOutput) {
            // Nothing to look at: the bytes go where standard output leads.
        } else if (!options.output.empty()) {
            place = OpenOutputPlace(options.output);
        } else if (!factory && !SpreadsheetAppInstalled()) {
            throw UsageError(
                "no spreadsheet application that shows a window is installed to open the list; "
                "use --output FILE.xlsx to save it");
        }
    } catch (const UsageError& e) {
        return usageError(e.what());
    }
    // A layout is a preset of columns: every run goes through the one column listing.
    const int layout = options.layout == 0 ? 1 : options.layout;

    // A workbook for standard output is made in the temporary folder first, in a file that
    // leaves no name behind: its parts are written out of order.
    std::shared_ptr<PendingFile> workbookCopy;
    if (toStandardOutput && options.format == ListFormat::kXlsx) {
        try {
            workbookCopy = PendingFile::Nameless(TemporaryFolder());
        } catch (const std::exception& e) {
            printMessage(err, e.what());
            return 1;
        }
    }
    DesktopSpreadsheetLauncher launcher;
    ObjectFactory realFactory;
    if (!factory) {
        realFactory.registerSpreadsheet(kSpreadsheetClass, [workbookCopy, place, &launcher] {
            XlsxWorkbook::Options o;
            o.into = workbookCopy;
            o.outputPlace = place;
            o.launcher = !workbookCopy && !place ? &launcher : nullptr;
            return std::make_unique<XlsxWorkbook>(o);
        });
        realFactory.registerFileSystem(kFileSystemClass,
                                       [] { return std::make_unique<RealFileSystem>(); });
        factory = &realFactory;
    }

    TerminalProgress progress(err, errIsTerminal && !options.quiet);
    RunReport report;
    report.commandLine = commandLineText(args);
    report.arguments = args;
    report.startSeconds = secondsNow();
    int omissions = 0;
    // A snapshot keeps what could not be read, as the report sheet does.
    const bool snapshot = options.format == ListFormat::kSqlite;
    // Each folder is walked once, so named once.
    std::int64_t foldersLeftOut = 0;
    const auto omitted = [&](Omission omission) {
        progress.finish();
        printMessage(err, OmissionMessage(omission));
        ++omissions;
        if (omission.kind == Omission::Kind::kFolder) {
            ++foldersLeftOut;
        }
        if (options.report || snapshot) {
            report.omissions.push_back(std::move(omission));
        }
    };
    // Folders are walked as they are listed, each read once; every folder is listed once,
    // whichever PATH reaches it first.
    FolderWalk walk;
    std::unique_ptr<FileSystemObject> fileSystem;
    try {
        fileSystem = factory->createFileSystem(kFileSystemClass);
    } catch (const std::exception&) {
        // A factory made for a test may bring none: the walk looks at the real folders.
    }
    if (!fileSystem) {
        fileSystem = std::make_unique<RealFileSystem>();
    }
    walk.lineage = [&](const std::string& path) -> std::vector<FolderIdentity> {
        try {
            return Require(fileSystem.get()).getFolder(path)->lineage();
        } catch (const std::exception&) {
            return {};  // leads nowhere, or may not be looked at: not followed
        }
    };
    std::vector<ListItem> items;
    for (const auto& path : paths) {
        report.listed.push_back(path.absolute);
        if (!path.isFolder()) {
            const auto separator = path.absolute.rfind(kSeparator);
            const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
            items.push_back({path.absolute,
                             false,
                             nameStart,
                             {},
                             false,
                             ResolvePath(path.absolute.substr(0, nameStart)).identity});
            continue;
        }
        std::string item = folderItem(path.absolute);
        const std::size_t itemBelow = item.size();
        bool subfolders = options.subfolders;
        try {
            // Links into any of the listed folders are not followed: their files are listed
            // under their own paths.
            auto folder = Require(fileSystem.get()).getFolder(path.absolute);
            if (subfolders) {
                const auto lineage = folder->lineage();
                if (!lineage.empty()) {
                    walk.listed.insert(lineage.front());
                    walk.aroundListed.insert(lineage.begin(), lineage.end());
                }
                subfolders = folder->isRootFolder() || DescendsInto(folder->attributes());
            }
        } catch (const std::exception&) {
            // The listing meets the same failure and names it.
        }
        items.push_back({std::move(item), true, itemBelow, {}, subfolders});
    }
    if (options.filter.active()) {
        walk.takesFolder = [&](std::string_view below, const std::string& name,
                               std::uint32_t attributes) {
            return options.filter.walksFolder(below, name,
                                              [&] { return (attributes & attr::kHidden) != 0; });
        };
    }
    const std::vector<Column>& outputColumns =
        options.columns.empty() ? LayoutColumns(layout) : options.columns;
    // The output must not be one of the files to list. Judged before the walk where its
    // folder lies in a listed tree, and otherwise when a link leads the walk to its folder.
    bool outputJudged = false;
    try {
        outputJudged = checkOutputIsNoInput(place.get(), options.format, outputColumns, paths,
                                            options.subfolders, walk.lineage);
    } catch (const UsageError& e) {
        return usageError(e.what());
    }
    if (place && place->kind() == OutputPlace::Kind::kFile && !outputJudged) {
        walk.reached = [&](const FolderIdentity& folder) {
            if (!outputJudged && folder == place->folder()) {
                outputJudged = true;
                if (!isEarlierList(*place, options.format, outputColumns)) {
                    refuseListedOutput(*place);
                }
            }
        };
    }

    ColumnChoice choice;
    const bool text = options.format != ListFormat::kXlsx;
    // A text list always starts with the names of its columns; a layout's workbook does not.
    choice.header = !options.columns.empty() || text;
    choice.columns = options.columns.empty() ? LayoutColumns(layout) : options.columns;
    choice.link = !text && (options.link || layout == 3);
    std::unique_ptr<PendingTextFile> textFile;
    std::unique_ptr<RowSink> sink;
    try {
        sink = makeSink(options, choice, *factory, out, place, textFile);
        sink->start();
    } catch (const std::exception& e) {
        progress.finish();
        printMessage(err, e.what());
        return 1;
    }
    ColumnNeeds needs = NeedsOf(choice.columns);
    // The report gives the total size.
    needs.stat = needs.stat || options.filter.needsStat() || options.report || options.summary;
    if (snapshot) {
        // Every fact a stat gives, whatever the columns show.
        needs.stat = needs.details = needs.owners = true;
    }
    // A link that leads nowhere is listed, with nothing left out: it is told in the report
    // only.
    const auto brokenLink = [&](const std::string& path) {
        if (options.report) {
            report.brokenLinks.push_back({path, LinkTarget(path)});
        }
    };
    ListingTotals totals;
    try {
        totals = RunColumnListing({items, needs, *sink, progress, omitted,
                                   options.filter.active() ? &options.filter : nullptr, brokenLink,
                                   &walk});
    } catch (const UsageError& e) {
        progress.finish();
        return usageError(e.what());
    }
    if (totals.itemsRead == 0 && !options.report) {
        return 1;  // nothing could be read: no list, unless one is wanted to tell so
    }
    report.endSeconds = secondsNow();
    report.files = totals.files;
    report.bytes = totals.bytes;
    report.foldersLeftOut = foldersLeftOut;
    report.filesLeftOut = totals.filesLeftOut;
    report.filesIncomplete = totals.filesIncomplete;
    progress.finish();
    try {
        sink->finish(report);
        if (workbookCopy) {
            workbookCopy->copyTo(out, "standard output");
        }
    } catch (const std::exception& e) {
        printMessage(err, e.what());
        return 1;
    }
    if (!options.quiet && !toStandardOutput) {
        out << "Done.\n";
    }
    return omissions > 0 ? 1 : 0;
}

}  // namespace quorvane
