#include "list_command.h"

#include "terminal_text.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>

#include "folders/add_folder_command.h"
#include "folders/normalize_folder_path.h"
#include "listing/file_facts.h"
#include "listing/listing_run.h"
#include "platform/failure.h"
#include "platform/file_system_object.h"
#include "platform/paths.h"
#include "platform/real_file_system.h"
#include "platform/spreadsheet_launcher.h"
#include "workbook/pending_file.h"
#include "workbook/xlsx_workbook.h"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "Usage: quorvane-list [--layout N] [--output FILE.xlsx] [--no-subfolders] [--quiet] "
    "PATH...\n";

constexpr const char* kHelp =
    "Writes the names of the files in the given folders into a spreadsheet.\n"
    "\n"
    "Each folder PATH is listed together with every folder below it; a file PATH\n"
    "becomes a single row. Without --output the workbook opens in the spreadsheet\n"
    "application.\n"
    "\n"
    "  --layout N        1 full path (default); 2 folder and name; 3 full path as a\n"
    "                    link; 4 folder, name, size and modification time\n"
    "  --output FILE     save the workbook to FILE instead of opening it\n"
    "  --no-subfolders   list only the folders given, not the folders below them\n"
    "  --quiet           no progress bar and no messages\n"
    "  --help            show this help\n"
    "  --version         show the version\n"
    "\n"
    "Every folder is walked once, whatever path leads to it. A linked folder is\n"
    "followed only when its target lies outside every folder being listed (neither\n"
    "inside one nor holding one), and then once; a target inside is listed under\n"
    "its own path.\n"
    "\n"
    "A folder that cannot be read, or a file whose facts cannot be read, is named\n"
    "on standard error; the run goes on and ends with exit status 1.\n";

struct Options {
    int layout = 1;
    std::string output;
    bool subfolders = true;
    bool quiet = false;
    std::vector<std::string> paths;
};

class UsageError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::optional<int> parseLayout(const std::string& text) {
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '4') {
        return text[0] - '0';
    }
    return std::nullopt;
}

Options parse(const std::vector<std::string>& args) {
    Options options;
    bool endOfOptions = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto value = [&](const std::string& name) -> std::string {
            if (i + 1 >= args.size()) {
                throw UsageError(name + " needs a value");
            }
            return args[++i];
        };
        if (endOfOptions || a.empty() || a[0] != '-' || a == "-") {
            options.paths.push_back(a);
        } else if (a == "--") {
            endOfOptions = true;
        } else if (a == "--layout" || a.rfind("--layout=", 0) == 0) {
            const std::string v = a == "--layout" ? value(a) : a.substr(9);
            const auto layout = parseLayout(v);
            if (!layout) {
                throw UsageError("--layout must be 1, 2, 3 or 4, not \"" + v + "\"");
            }
            options.layout = *layout;
        } else if (a == "--output" || a == "-o" || a.rfind("--output=", 0) == 0) {
            options.output = a.rfind("--output=", 0) == 0 ? a.substr(9) : value(a);
            if (options.output.empty()) {
                throw UsageError("--output needs a file name");
            }
        } else if (a == "--no-subfolders") {
            options.subfolders = false;
        } else if (a == "--quiet" || a == "-q") {
            options.quiet = true;
        } else {
            throw UsageError("unknown option " + a);
        }
    }
    if (options.paths.empty()) {
        throw UsageError("no PATH given");
    }
    return options;
}

// The absolute path; a ".." goes up from where the system resolves what comes before it
// (through a link, that is the target's parent), not by removing text.
std::string absolutePath(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(toFsPath(path), ec);
    if (ec) {
        p = toFsPath(path);
    }
    fs::path resolved;
    fs::path rest;
    for (const auto& part : p) {
        rest /= part;
        if (part == "..") {
            const fs::path real = fs::canonical(resolved / rest, ec);
            if (ec) {
                resolved /= rest;  // a path the system cannot resolve is taken as written
            } else {
                resolved = real;
            }
            rest.clear();
        }
    }
    std::string text = fromFsPath((resolved / rest).lexically_normal());
    while (text.size() > 1 && text.back() == kSeparator) {
        text.pop_back();
    }
    return text;
}

// Every message of the command goes through here, after its name.
void printMessage(std::ostream& err, const std::string& text) {
    err << "quorvane-list: " << TerminalText(text) << "\n";
}

std::string quoted(std::string path) {
    while (path.size() > 1 && path.back() == kSeparator) {
        path.pop_back();
    }
    return "\"" + path + "\"";
}

// Checks that the output file can be written without touching it: the workbook goes to a
// new file beside it, which replaces it only when complete.
void checkOutput(const std::string& output) {
    std::error_code ec;
    // Never opened here: opening a FIFO waits for a reader.
    const fs::file_status status = fs::status(toFsPath(output), ec);
    if (fs::is_directory(status)) {
        throw UsageError("cannot create output file " + output + ": it is a folder");
    }
    if (fs::exists(status)) {
        if (!fs::is_regular_file(status)) {
            throw UsageError("cannot write output file " + output +
                             ": it is not a regular file (a pipe, socket or device)");
        }
        FILE* f = std::fopen(output.c_str(), "ab");
        if (!f) {
            throw UsageError("cannot create output file " + output + ": " + std::strerror(errno));
        }
        std::fclose(f);
    }
    try {
        PendingFile probe(output);
    } catch (const Failure& e) {
        throw UsageError("cannot create output file " + output + " (" + e.what() + ")");
    }
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(toFsPath(a), toFsPath(b), ec);
}

// A workbook from an earlier run may be replaced; any other file is not ours to overwrite.
bool looksLikeWorkbook(const std::string& path) {
    std::string name = fromFsPath(toFsPath(path).filename());
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (name.size() < 5 || name.compare(name.size() - 5, 5, ".xlsx") != 0) {
        return false;
    }
    char magic[4] = {};
    FILE* f = std::fopen(path.c_str(), "rb");
    const bool zip = f && std::fread(magic, 1, 4, f) == 4 && std::memcmp(magic, "PK\3\4", 4) == 0;
    if (f) {
        std::fclose(f);
    }
    return zip;
}

// The output must not be one of the files to list: a file named on the command line, or a
// file (other than a workbook) in a listed folder.
void checkOutputIsNoInput(const std::string& output, const std::vector<std::string>& paths,
                          const std::vector<std::string>& folderRows) {
    std::error_code ec;
    if (output.empty() || !fs::exists(toFsPath(output), ec)) {
        return;
    }
    bool clash = false;
    for (const auto& path : paths) {
        clash = clash || (!IsFolder(path) && sameFile(output, path));
    }
    if (!clash && !looksLikeWorkbook(output)) {
        const std::string folder = fromFsPath(toFsPath(absolutePath(output)).parent_path());
        for (const auto& row : folderRows) {
            if (IsFolder(row) && sameFile(row, folder)) {
                clash = true;
                break;
            }
        }
    }
    if (clash) {
        throw UsageError("will not write over " + output + ": it is one of the files to list");
    }
}

class ItemList : public FolderList {
  public:
    std::vector<std::string> items;
    int count() override { return static_cast<int>(items.size()); }
    std::string itemText(int index) override { return items.at(index - 1); }
    void append(const std::string& text) override { items.push_back(text); }
    void removeAt(int index) override { items.erase(items.begin() + (index - 1)); }
    void clear() override { items.clear(); }
    int selectedIndex() override { return 0; }
};

class FixedLayout : public LayoutChoice {
  public:
    explicit FixedLayout(int layout) : layout_(layout) {}
    bool isSelected(int option) override { return option == layout_; }

  private:
    int layout_;
};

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
    // The run is over: the bar goes, and the caption's reset draws nothing.
    void end() {
        finish();
        enabled_ = false;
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

// Prints each report, its line breaks as the window's box shows them.
class StreamReporter : public ErrorReporter {
  public:
    StreamReporter(std::ostream& err, TerminalProgress& progress)
        : err_(err), progress_(progress) {}
    void report(const std::string& text) override {
        // On a line of its own, not glued to the progress bar; the bar comes back with the
        // next step.
        progress_.finish();
        std::string line;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r') {
                err_ << TerminalText(line) << "\n";
                line.clear();
                if (i + 1 < text.size() && text[i + 1] == '\n') {
                    ++i;
                }
            } else {
                line += text[i];
            }
        }
        err_ << TerminalText(line) << "\n";
        ++count_;
    }
    void reportRepeats(const std::string& description, int line, std::int64_t more) override {
        progress_.finish();
        err_ << TerminalText(RepeatsText(description, line, more)) << "\n";
    }
    int count() const { return count_; }

  private:
    std::ostream& err_;
    TerminalProgress& progress_;
    int count_ = 0;
};

class NoPointer : public PointerControl {
  public:
    int pointer() override { return state_; }
    void setPointer(int state) override { state_ = state; }

  private:
    int state_ = 0;
};

class NoEvents : public EventPump {
  public:
    void processEvents() override {}
};

class StreamDialogs : public Dialogs {
  public:
    StreamDialogs(std::ostream& out, bool quiet) : out_(out), quiet_(quiet) {}
    int messageBox(const std::string& text, int, const std::string&) override {
        if (!quiet_) {
            out_ << TerminalText(text) << "\n";
        }
        return mb::kOk;
    }
    std::string browseForFolder(const std::string&, const std::string&) override { return {}; }

  private:
    std::ostream& out_;
    bool quiet_;
};

}  // namespace

int RunListCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool errIsTerminal, const ObjectFactory* factory) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            break;
        }
        if (a == "--output" || a == "-o" || a == "--layout") {
            ++i;  // its value, whatever it looks like
            continue;
        }
        if (a == "--help" || a == "-h") {
            out << kUsage << "\n" << kHelp;
            return 0;
        }
        if (a == "--version") {
            out << "quorvane-list " << QUORVANE_VERSION << "\n";
            return 0;
        }
    }
    Options options;
    try {
        options = parse(args);
        for (auto& path : options.paths) {
            if (!IsFolder(path) && !IsExistingFile(path)) {
                throw UsageError("no such file or folder: " + path);
            }
            path = absolutePath(path);
        }
        if (!options.output.empty()) {
            checkOutput(options.output);
        } else if (!factory && !SpreadsheetAppInstalled()) {
            throw UsageError(
                "no spreadsheet application that shows a window is installed to open the list; "
                "use --output FILE.xlsx to save it");
        }
    } catch (const UsageError& e) {
        printMessage(err, e.what());
        err << kUsage;
        return 2;
    }

    DesktopSpreadsheetLauncher launcher;
    ObjectFactory realFactory;
    if (!factory) {
        const std::string output = options.output;
        realFactory.registerSpreadsheet(kSpreadsheetClass, [output, &launcher] {
            XlsxWorkbook::Options o;
            o.outputPath = output;
            o.launcher = output.empty() ? &launcher : nullptr;
            return std::make_unique<XlsxWorkbook>(o);
        });
        realFactory.registerFileSystem(kFileSystemClass,
                                       [] { return std::make_unique<RealFileSystem>(); });
        factory = &realFactory;
    }

    TerminalProgress progress(err, errIsTerminal && !options.quiet);
    StreamReporter reporter(err, progress);
    NoEvents events;
    ItemList list;
    int unreadable = 0;
    WalkContext context{*factory, events, reporter};
    // A script must hear of every folder left out.
    context.unreadable = [&](const std::string& folder, const std::string& reason) {
        progress.finish();
        printMessage(err, "cannot read folder " + quoted(folder) + ": " + reason);
        ++unreadable;
    };
    if (options.subfolders) {
        // Links into any of the listed folders are not followed: their files are listed
        // under their own paths.
        for (const auto& path : options.paths) {
            try {
                if (IsFolder(path)) {
                    NoteListedFolder(
                        *Require(factory->createFileSystem(kFileSystemClass).get()).getFolder(path),
                        context);
                }
            } catch (const std::exception&) {
                // The walk of that folder meets the same failure and names it.
            }
        }
    }
    for (const auto& path : options.paths) {
        if (!IsFolder(path)) {
            list.append(path);
        } else if (!options.subfolders) {
            list.append(NormalizeFolderPath(path + kSeparator));
        } else {
            // Each PATH is walked on its own, as if it were the only one.
            context.walked.clear();
            // Moved, not copied: the paths of a deep tree take room.
            auto rows = CollectFolderRows(path, context);
            list.items.insert(list.items.end(), std::make_move_iterator(rows.begin()),
                              std::make_move_iterator(rows.end()));
        }
    }
    if (list.count() == 0) {
        return 1;  // nothing could be read: no workbook
    }
    try {
        checkOutputIsNoInput(options.output, options.paths, list.items);
    } catch (const UsageError& e) {
        progress.finish();
        printMessage(err, e.what());
        err << kUsage;
        return 2;
    }
    FixedLayout layout(options.layout);
    NoPointer pointerState;
    StreamDialogs dialogs(out, options.quiet);
    RunListing({list, layout, progress, pointerState, events, dialogs, reporter, *factory, true,
                [&] { progress.end(); }});
    progress.finish();
    return reporter.count() > 0 || unreadable > 0 ? 1 : 0;
}

}  // namespace quorvane
