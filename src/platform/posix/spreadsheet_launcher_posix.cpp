/*
 * Finds and starts a program that can open a spreadsheet workbook. A Calc program that can show
 * windows is preferred, then xdg-open. StartDetached runs the command detached through a double
 * fork and watches it briefly. A failed exec or an early end with a non-zero status becomes an
 * error, while a program still running is left alone. SpreadsheetAppInstalled also asks xdg-mime
 * which desktop entry handles the workbook type.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/spreadsheet_launcher.h"

#include <cstdlib>
#include <filesystem>

#include "platform/failure.h"
#include "platform/paths.h"

namespace quorvane {

namespace {

// Tried in this order: the first one found on PATH whose folder can show windows is used.
constexpr const char* kCalcPrograms[] = {"soffice", "libreoffice", "localc"};
constexpr const char* kXlsxMimeType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

std::string findCalc() {
    for (const char* program : kCalcPrograms) {
        std::string found = FindOnPath(program);
        if (!found.empty() && CanShowWindows(found)) {
            return found;
        }
    }
    return {};
}

// Why a watched program ended within the watch, for the user.
std::string endedText(const std::string& program, int status) {
    // Only the program's file name appears in the message.
    const std::string name = fromFsPath(toFsPath(program).filename());
    if (WIFSIGNALED(status)) {
        return name + " ended at once on signal " + std::to_string(WTERMSIG(status));
    }
    const int code = WEXITSTATUS(status);
    std::string text = name + " ended at once with exit status " + std::to_string(code);
    // Its documented statuses.
    if (name == "xdg-open" && code == 3) {
        text += ": no program to open it was found";
    } else if (name == "xdg-open" && code == 4) {
        text += ": the program that opens it failed";
    }
    return text;
}

// Runs a program and returns what it printed, or "" when it could not run.
std::string captureOutput(const std::vector<std::string>& argv) {
    // The child's stdout goes into the pipe and its stderr to /dev/null; the output counts only
    // when the child exits with status 0, and status 127 marks a failed exec.
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, STDERR_FILENO);
        }
        close(fds[0]);
        close(fds[1]);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buffer[512];
    ssize_t n;
    // Reads until the child closes its end; the parent's own write end is closed first, because
    // otherwise read would never see end of file.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? out : std::string();
}

}  // namespace

std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) {
        return {};
    }
    const std::string entries = path;
    std::size_t start = 0;
    // Using <= also visits an empty last entry after a trailing colon; empty entries are skipped,
    // not taken as the current folder.
    while (start <= entries.size()) {
        std::size_t end = entries.find(':', start);
        if (end == std::string::npos) {
            end = entries.size();
        }
        const std::string dir = entries.substr(start, end - start);
        if (!dir.empty()) {
            const auto candidate = toFsPath(dir) / toFsPath(program);
            std::error_code ec;
            if (std::filesystem::is_regular_file(candidate, ec) &&
                access(candidate.c_str(), X_OK) == 0) {
                return fromFsPath(candidate);
            }
        }
        start = end + 1;
    }
    return {};
}

std::vector<std::string> SpreadsheetOpenCommand(const std::string& path) {
    const std::string calc = findCalc();
    if (!calc.empty()) {
        return {calc, "--calc", "-n", path};
    }
    const std::string opener = FindOnPath("xdg-open");
    if (!opener.empty()) {
        return {opener, path};
    }
    return {};
}

bool SpreadsheetAppInstalled() {
    if (!findCalc().empty()) {
        return true;
    }
    if (FindOnPath("xdg-mime").empty()) {
        return false;
    }
    const std::string handler = captureOutput({"xdg-mime", "query", "default", kXlsxMimeType});
    // Any default handler reported as a .desktop entry counts as an installed application.
    return handler.find(".desktop") != std::string::npos;
}

bool CanShowWindows(const std::string& program) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = fs::canonical(toFsPath(program), ec).parent_path();
    // Only LibreOffice's own program folder tells: it holds soffice.bin and one plugin per
    // window system it can draw on (libvclplug_gen for X11, _gtk3, _kf5, ...). The headless
    // drawing is built in, so a folder with no plugin at all cannot show a window.
    if (ec || !fs::exists(folder / "soffice.bin", ec)) {
        // If the canonical path cannot be found, or no soffice.bin sits beside it, the program is
        // assumed able to show windows.
        return true;
    }
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = fromFsPath(entry.path().filename());
        // Any window-system plugin other than the headless svp one means windows can be shown.
        if (name.starts_with("libvclplug_") && !name.starts_with("libvclplug_svp")) {
            return true;
        }
    }
    return false;
}

void StartDetached(const std::vector<std::string>& argv, std::chrono::milliseconds watch) {
    if (argv.empty()) {
        throw Failure(errnum::kFileNotFound, "no program to start");
    }
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    int fds[2];
    // O_CLOEXEC closes the write end in the program when its exec succeeds, so the pipe carries
    // only a failed exec's report or the middle process's report.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw Failure(errnum::kFileNotFound, "cannot start " + argv[0]);
    }
    // Double fork, so no zombie is left behind: the middle process watches the program for a
    // while and reports on the pipe a failed exec or an early end; then the program is
    // adopted by init. Only async-signal-safe calls after the fork.
    enum : int { kExecFailed = 1, kEnded = 2 };
    // The watch is polled in 10 ms steps: 500 ms gives 50 checks, and less than 10 ms gives none.
    const long steps = static_cast<long>(watch.count() / 10);
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        throw Failure(errnum::kFileNotFound, "cannot start " + argv[0]);
    }
    if (child == 0) {
        close(fds[0]);
        // setsid puts the middle process, and the program it starts, in a new session with no
        // controlling terminal.
        setsid();
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            const int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                dup2(devnull, STDIN_FILENO);
                dup2(devnull, STDOUT_FILENO);
                dup2(devnull, STDERR_FILENO);
            }
            execv(args[0], args.data());
            // The errno left by execv travels with the report, e.g. ENOENT for a missing program.
            const int report[2] = {kExecFailed, errno};
            (void)!write(fds[1], report, sizeof report);
            _exit(127);
        }
        if (grandchild < 0) {
            _exit(1);
        }
        for (long i = 0; i < steps; ++i) {
            int status = 0;
            // An end within the watch is reported with its raw wait status, whether it succeeded
            // or failed.
            if (waitpid(grandchild, &status, WNOHANG) == grandchild) {
                const int report[2] = {kEnded, status};
                (void)!write(fds[1], report, sizeof report);
                break;
            }
            const timespec tick{0, 10'000'000};
            nanosleep(&tick, nullptr);
        }
        // When the middle process exits, the running program is left without a parent and is
        // adopted by init.
        _exit(0);
    }
    close(fds[1]);
    int status = 0;
    // The middle process exits only after the watch, so waiting for it first means any report is
    // already in the pipe when it is read.
    waitpid(child, &status, 0);
    int report[2] = {0, 0};
    const ssize_t got = read(fds[0], report, sizeof report);
    close(fds[0]);
    // A short read, including end of file with no report at all, counts as a program still
    // running.
    if (got != static_cast<ssize_t>(sizeof report)) {
        return;  // still running after the watch
    }
    if (report[0] == kExecFailed) {
        throw Failure(errnum::kFileNotFound,
                      "cannot start " + argv[0] + ": " + std::system_category().message(report[1]));
    }
    // A program that ended at once with status 0 is accepted; a signal or a non-zero status
    // becomes the user's message from endedText.
    if (!WIFEXITED(report[1]) || WEXITSTATUS(report[1]) != 0) {
        throw Failure(errnum::kFileNotFound, endedText(argv[0], report[1]));
    }
}

void DesktopSpreadsheetLauncher::openWorkbook(const std::string& path) {
    const auto command = SpreadsheetOpenCommand(path);
    // Empty when neither a Calc program that can show windows nor xdg-open is found on PATH.
    if (command.empty()) {
        throw Failure(errnum::kCannotCreateObject,
                      "no spreadsheet application that shows a window is installed");
    }
    StartDetached(command, watch_);
}

}  // namespace quorvane
