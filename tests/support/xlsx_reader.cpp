/*
 * Runs helper programs (Python scripts and LibreOffice) as child processes and parses what they
 * print into workbook, link and CSV results. RunCommand uses StartCommand to fork with the child's
 * output and errors sent into one pipe, reads everything, then waits; on Windows it throws
 * instead. ReadXlsx and ReadLinkTargets split each output line with splitTabs, whose escapes let
 * values hold tabs and newlines. The LibreOffice helpers write their results into the given folder
 * and find them by the input's name.
 */
#include "support/xlsx_reader.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorvane::test {

namespace {

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> parts;
    std::string current;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\t') {
            parts.push_back(current);
            current.clear();
        } else if (line[i] == '\\' && i + 1 < line.size()) {
            const char c = line[++i];
            current += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            current += line[i];
        }
    }
    parts.push_back(current);
    return parts;
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extraEnv) {
#ifdef _WIN32
    (void)extraEnv;
    throw std::runtime_error("cannot run " + argv.at(0) + " and wait for it here");
#else
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the executed program. dup2 in the child makes stdout
    // and stderr copies without that flag, so only those survive the exec.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = StartCommand(argv, extraEnv, fds[1]);
    // The parent must close its write end, or read would never see end of file after the child
    // exits.
    close(fds[1]);
    CommandResult result;
    char buffer[4096];
    ssize_t n;
    // Reading everything before waitpid keeps a child that writes more than the pipe holds from
    // blocking forever.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        result.out.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
#endif
}

#ifndef _WIN32
pid_t StartCommand(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                   int outFd) {
    // putenv takes a writable char* and keeps the pointer rather than copying it, so the entries
    // are copied into a local vector whose strings stay alive in the child until exec.
    std::vector<std::string> env = extraEnv;
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    // execvp needs the argument array to end with a null pointer. It searches PATH for args[0].
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        dup2(outFd, STDOUT_FILENO);
        dup2(outFd, STDERR_FILENO);
        for (auto& e : env) {
            putenv(e.data());
        }
        execvp(args[0], args.data());
        // Reached only when execvp fails. 127 is the status shells give for a command not found,
        // and _exit skips exit handlers and stdio buffers copied by fork.
        _exit(127);
    }
    return pid;
}
#endif

ReadWorkbook ReadXlsx(const std::string& path) {
    const auto result =
        RunCommand({QUORVANE_PYTHON, std::string(QUORVANE_TEST_TOOLS) + "/xlsx_dump.py", path});
    if (result.exitCode != 0) {
        throw std::runtime_error("openpyxl could not read " + path + ":\n" + result.out);
    }
    ReadWorkbook book;
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto parts = splitTabs(line);
        // Each line is a tag and its fields. ACTIVE names the active sheet, and SHEET starts a
        // sheet that the following MAXROW, WIDTH and CELL lines fill; other tags are ignored. For
        // example, CELL, B2, n, 3.5 and an empty link set cells["B2"] to type n, value 3.5 and no
        // link.
        if (parts[0] == "ACTIVE") {
            book.activeSheet = parts.at(1);
        } else if (parts[0] == "SHEET") {
            book.sheets.push_back({parts.at(1), {}, {}, 0});
        } else if (parts[0] == "MAXROW") {
            book.sheets.back().maxRow = std::stoi(parts.at(1));
        } else if (parts[0] == "WIDTH") {
            book.sheets.back().widths[parts.at(1)] = std::stod(parts.at(2));
        } else if (parts[0] == "CELL") {
            book.sheets.back().cells[parts.at(1)] = {parts.at(2), parts.at(3), parts.at(4)};
        }
    }
    return book;
}

namespace {

// Runs LibreOffice headless on `path` and returns the path of what it wrote.
std::string convertWithLibreOffice(const std::string& path, const std::string& outDir,
                                   const std::string& filter, const std::string& extension) {
    // A profile of its own, so a running office or a previous test cannot interfere.
    const std::string profile = "-env:UserInstallation=file://" + outDir + "/lo-profile";
    const auto result = RunCommand({QUORVANE_SOFFICE, profile, "--headless", "--convert-to", filter,
                                    "--outdir", outDir, path});
    const auto converted =
        std::filesystem::path(outDir) / (std::filesystem::path(path).stem().string() + extension);
    // Both the exit status and the file are checked, because the output name is derived from the
    // input's stem: /x/report.xlsx converted with extension .csv must appear as outDir/report.csv.
    if (result.exitCode != 0 || !std::filesystem::exists(converted)) {
        throw std::runtime_error("LibreOffice could not convert " + path + ":\n" + result.out);
    }
    return converted.string();
}

}  // namespace

// Converts to a CSV file in outDir, then returns that file's whole text rather than its path.
std::string ConvertWithLibreOffice(const std::string& path, const std::string& outDir) {
    const std::string csv = convertWithLibreOffice(
        path, outDir, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false",
        ".csv");
    std::ifstream in(csv);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ResaveWithLibreOffice(const std::string& path, const std::string& outDir) {
    return convertWithLibreOffice(path, outDir, "xlsx:Calc MS Excel 2007 XML", ".xlsx");
}

std::map<std::string, std::string> ReadLinkTargets(const std::string& path) {
    const auto result =
        RunCommand({QUORVANE_PYTHON, std::string(QUORVANE_TEST_TOOLS) + "/link_paths.py", path});
    if (result.exitCode != 0) {
        throw std::runtime_error("urllib could not read the links of " + path + ":\n" + result.out);
    }
    std::map<std::string, std::string> targets;
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto parts = splitTabs(line);
        std::string target;
        // Each line is the cell, the scheme and the target as hex byte pairs. Only file links keep
        // their decoded path; any other scheme maps to its name plus a colon, so https gives
        // "https:".
        for (std::size_t i = 0; i + 1 < parts.at(2).size(); i += 2) {
            target += static_cast<char>(std::stoi(parts[2].substr(i, 2), nullptr, 16));
        }
        targets[parts.at(0)] = parts.at(1) == "file" ? target : parts[1] + ":";
    }
    return targets;
}

}  // namespace quorvane::test
