#include "list_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>

namespace quorvane {

const char* const kListUsage =
    "Usage: quorvane-list [--layout N | --columns LIST] [--output FILE] [OPTION]... PATH...\n";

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
    "                    owner, group, mode\n"
    "  --link            the path column as a link to the file\n"
    "  -o, --output FILE save the list to FILE instead of opening it; - writes it\n"
    "                    to standard output\n"
    "  --format FORMAT   xlsx, csv or jsonl (JSON Lines); by default from the\n"
    "                    output's extension, else xlsx\n"
    "  --no-subfolders   list only the folders given, not the folders below them\n"
    "  -q, --quiet       no progress bar and no messages\n"
    "  -h, --help        show this help\n"
    "  --version         show the version\n"
    "\n"
    "Every folder is walked once, whatever path leads to it. A linked folder is\n"
    "followed only when its target lies outside every folder being listed (neither\n"
    "inside one nor holding one), and then once; a target inside is listed under\n"
    "its own path.\n"
    "\n"
    "A folder that cannot be read, or a file whose facts cannot be read, is named\n"
    "on standard error; the run goes on and ends with exit status 1.\n";

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

ListFormat parseFormat(const std::string& text) {
    if (text == "xlsx") {
        return ListFormat::Xlsx;
    }
    if (text == "csv") {
        return ListFormat::Csv;
    }
    if (text == "jsonl") {
        return ListFormat::JsonLines;
    }
    throw UsageError("--format must be xlsx, csv or jsonl, not \"" + text + "\"");
}

ListFormat formatOfName(const std::string& output) {
    const std::string name = lowerCase(output);
    const auto endsWith = [&](const std::string& end) {
        return name.size() > end.size() &&
               name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    return endsWith(".csv")     ? ListFormat::Csv
           : endsWith(".jsonl") ? ListFormat::JsonLines
                                : ListFormat::Xlsx;
}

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
    CLI::App app("", "quorvane-list");
    app.set_help_flag();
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
    if (options.help || options.version) {
        return options;
    }
    for (const auto& extra : app.remaining()) {
        if (extra != "--") {
            throw UsageError("unknown option " + extra);
        }
    }
    if (!layout.empty() || app.count("--layout") > 0) {
        options.layout = parseLayout(layout);
    }
    if (app.count("--columns") > 0) {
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
        const auto& shown = options.columns.empty()
                                ? LayoutColumns(options.layout == 0 ? 1 : options.layout)
                                : options.columns;
        if (std::find(shown.begin(), shown.end(), Column::Path) == shown.end()) {
            throw UsageError("--link needs the path column");
        }
    }
    if (app.count("--output") > 0 && output.empty()) {
        throw UsageError("--output needs a file name");
    }
    options.output = output;
    options.format = app.count("--format") > 0 ? parseFormat(format) : formatOfName(output);
    const bool text = options.format != ListFormat::Xlsx;
    if (text && output.empty()) {
        throw UsageError("--format " + format +
                         " needs --output FILE, or --output - for standard output");
    }
    if (text && options.link) {
        throw UsageError("--link makes links in .xlsx only");
    }
    if (!text && output == "-" && outIsTerminal) {
        throw UsageError(
            "will not write a workbook to a terminal: send standard output to a file or a "
            "program, or give --format csv or jsonl");
    }
    if (options.paths.empty()) {
        throw UsageError("no PATH given");
    }
    return options;
}

}  // namespace quorvane
