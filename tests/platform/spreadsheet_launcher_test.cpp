#include "platform/spreadsheet_launcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/failure.h"
#include "support/fake_path.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/windows/windows_path.h"
#include "support/scoped_env.h"
#else
#include <sys/stat.h>
#endif

namespace quorvane {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// The stand-in programs are shell scripts.
#ifndef _WIN32
TEST(SpreadsheetLauncher, OpensTheWorkbookAsANewCalcDocument) {
    test::FakePath path;
    path.program("soffice");
    path.program("xdg-open");
    EXPECT_TRUE(SpreadsheetAppInstalled());
    // The path holds a space, a semicolon and a command substitution; argsOf gives one argument
    // per line, so the expected text shows three arguments with the path kept whole.
    DesktopSpreadsheetLauncher().openWorkbook("/tmp/a b;$(x).xlsx");
    // Passed as one argument, never through a shell.
    EXPECT_EQ(path.argsOf("soffice"), "--calc\n-n\n/tmp/a b;$(x).xlsx\n");
}

// Only xdg-open is present, so it gets the workbook path as its single argument, with none of the
// soffice options.
TEST(SpreadsheetLauncher, FallsBackToTheDesktopHandler) {
    test::FakePath path;
    path.program("xdg-open");
    DesktopSpreadsheetLauncher().openWorkbook("/tmp/list.xlsx");
    EXPECT_EQ(path.argsOf("xdg-open"), "/tmp/list.xlsx\n");
}

// An empty FakePath offers no program, so the check is false and opening throws Failure rather
// than silently doing nothing.
TEST(SpreadsheetLauncher, WithoutAnyApplicationNothingIsInstalledAndOpeningFails) {
    test::FakePath path;
    EXPECT_FALSE(SpreadsheetAppInstalled());
    EXPECT_THROW(DesktopSpreadsheetLauncher().openWorkbook("/tmp/list.xlsx"), Failure);
}

TEST(SpreadsheetLauncher, LibreOfficeWithoutWindowsDoesNotCount) {
    // Laid out as the packages lay it out: /usr/bin/soffice links to the program folder.
    test::FakePath path;
    const auto& dir = path.dir();
    // The script sits inside the program folder with soffice.bin beside it; the link at the top of
    // the fake folder is what a PATH lookup finds.
    const std::string program = dir.file("lo/program/soffice", "#!/bin/sh\n");
    // owner_all makes the script executable, so it counts as a program at all.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    dir.file("lo/program/soffice.bin");
    std::filesystem::create_symlink(program, dir.path() / "soffice");
    // With soffice.bin but no window plug-in the check fails even through the link, and the open
    // command falls back to xdg-open.
    EXPECT_FALSE(CanShowWindows(dir.str() + "/soffice"));
    EXPECT_FALSE(SpreadsheetAppInstalled());
    path.program("xdg-open");
    EXPECT_EQ(SpreadsheetOpenCommand("/tmp/l.xlsx").at(0), dir.str() + "/xdg-open");

    // The plug-in goes next to the linked target, not next to the link, and that makes soffice
    // count, so the check looks in the folder the link resolves to.
    dir.file("lo/program/libvclplug_genlo.so");
    EXPECT_TRUE(CanShowWindows(dir.str() + "/soffice"));
    EXPECT_TRUE(SpreadsheetAppInstalled());
    EXPECT_EQ(SpreadsheetOpenCommand("/tmp/l.xlsx").at(0), dir.str() + "/soffice");
}

TEST(SpreadsheetLauncher, AnApplicationThatEndsAtOnceWithAnErrorIsReported) {
    struct Case {
        const char* program;
        const char* then;
        const char* message;  // "" when opening counts as done
    };
    // Each case gives the script's last command and the expected message; a non-zero exit or a
    // signal within the watch is a Failure, while exit 0 or a program still running when the watch
    // ends counts as opened.
    const Case cases[] = {
        {"soffice", "exit 1", "soffice ended at once with exit status 1"},
        {"soffice", "kill -9 $$", "soffice ended at once on signal 9"},
        {"xdg-open", "exit 3", "xdg-open ended at once with exit status 3: no program to open"},
        {"soffice", "exit 0", ""},             // handed the file to a running instance
        {"soffice", "exec /bin/sleep 3", ""},  // still running when the watch ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + ": " + c.then);
        test::FakePath path;
        path.program(c.program, c.then);
        const auto start = std::chrono::steady_clock::now();
        try {
            // A 500 ms watch: the sleep 3 case outlives it, and the elapsed-time check below shows
            // the launcher does not wait for the program to end.
            DesktopSpreadsheetLauncher(500ms).openWorkbook("/tmp/list.xlsx");
            // Reached only without a throw, so this check and the one in the catch together hold
            // each case to exactly one outcome.
            EXPECT_STREQ(c.message, "");
        } catch (const Failure& f) {
            EXPECT_THAT(f.what(), HasSubstr(c.message));
            EXPECT_STRNE(c.message, "");
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    }
}

// A program path that cannot be executed throws both with the default watch and with a 200 ms one.
TEST(SpreadsheetLauncher, StartDetachedReportsAProgramThatCannotStart) {
    EXPECT_THROW(StartDetached({"/nonexistent/program"}), Failure);
    EXPECT_THROW(StartDetached({"/nonexistent/program"}, 200ms), Failure);
}
#else
// An association for .xlsx among the classes the shell reads (Wine reads no per-user
// classes, so it goes where both find it).
class XlsxAssociation {
  public:
    // Points .xlsx at a ProgID and gives that ProgID an open command, in which %1 stands for the
    // file.
    explicit XlsxAssociation(const std::wstring& command) {
        set(L".xlsx", L"Quorvane.TestWorkbook");
        set(L"Quorvane.TestWorkbook\\shell\\open\\command", command);
    }
    // Deletes both keys whole, including any .xlsx association that was there before; that is why
    // the tests using this class skip when an application is already set.
    ~XlsxAssociation() {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Quorvane.TestWorkbook");
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L".xlsx");
    }
    // Copying is barred so that only one object removes the keys.
    XlsxAssociation(const XlsxAssociation&) = delete;
    XlsxAssociation& operator=(const XlsxAssociation&) = delete;

  private:
    static void set(const wchar_t* key, const std::wstring& value) {
        HKEY handle = nullptr;
        // ASSERT_EQ returns from set on failure, so no value is written through a null handle.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_WRITE, nullptr,
                                  &handle, nullptr),
                  ERROR_SUCCESS);
        // The size is in bytes and counts the terminating null: a 10-character command gives 22
        // bytes.
        RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(handle);
    }
};

// The check asks what the opening will use: the association, never a program on PATH.
TEST(SpreadsheetLauncher, TheCheckAsksTheAssociationTheWorkbookOpensThrough) {
    if (SpreadsheetAppInstalled()) {
        GTEST_SKIP() << "a program is already set to open .xlsx files here";
    }
    test::TempDir dir;
    // A file named soffice.exe on PATH, which on its own must not satisfy the check.
    dir.file("soffice.exe", "MZ");
    const test::ScopedEnv path("PATH", dir.str());
    EXPECT_FALSE(SpreadsheetAppInstalled());
    EXPECT_TRUE(SpreadsheetOpenCommand("C:\\list.xlsx").empty());
    {
        const XlsxAssociation association(LR"("C:\windows\notepad.exe" "%1")");
        EXPECT_TRUE(SpreadsheetAppInstalled());
        const auto command = SpreadsheetOpenCommand("C:\\list.xlsx");
        // Expected in two parts: the program, and the workbook path put in place of %1.
        ASSERT_EQ(command.size(), 2u);
        EXPECT_THAT(command[0], HasSubstr("notepad.exe"));
    }
    // The association is gone once its destructor has run, so the check reports false again.
    EXPECT_FALSE(SpreadsheetAppInstalled());
}

TEST(SpreadsheetLauncher, AFileNoApplicationOpensFailsToOpen) {
    test::TempDir dir;
    // An extension nothing is registered for, so the opening has no handler and throws.
    const std::string file = dir.file("list.quorvane-unknown");
    EXPECT_THROW(DesktopSpreadsheetLauncher().openWorkbook(file), Failure);
}

// A handler whose program is there but does not start (damaged, or for another processor): the
// check passes, and the opening says what it could not open.
TEST(SpreadsheetLauncher, AHandlerThatCannotStartIsReportedWithTheWorkbook) {
    if (SpreadsheetAppInstalled()) {
        GTEST_SKIP() << "a program is already set to open .xlsx files here";
    }
    test::TempDir dir;
    const std::string file = dir.file("list.xlsx", "PK");
    // The file exists but is not an executable, so the association passes the check and only the
    // start fails.
    const std::string program = dir.file("calc.exe", "not a program");
    const XlsxAssociation association(L"\"" + toWide(program) + L"\" \"%1\"");
    EXPECT_TRUE(SpreadsheetAppInstalled());
    try {
        DesktopSpreadsheetLauncher().openWorkbook(file);
        ADD_FAILURE() << "a handler that does not exist was reported as started";
    } catch (const Failure& failure) {
        // The message must name the workbook, not just the handler.
        EXPECT_THAT(failure.what(), HasSubstr(file));
    }
}
#endif

}  // namespace
}  // namespace quorvane
