// Where a list is written, with other users writing in the same folders.
#include "list_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/output_place.h"
#include "support/list_run.h"
#include "support/temp_dir.h"
#include "support/xlsx_reader.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::set<std::string> stepsSeen;

// What someone who may change the folder does just before the list would take its place:
// moves the working file away and puts another file under its name.
void swapBeforeRename(const std::string& path) {
    if (stepsSeen.insert(path).second) {
        return;  // just created
    }
    fs::rename(path, path + ".moved");
    std::ofstream(path) << "planted\n";
}

// Only the file that was written takes the destination's place.
TEST(WorkingFile, AnotherFileUnderItsNameIsNotPutInPlace) {
    test::TempDir dir;
    const std::string listed = dir.folder("listed");
    dir.file("listed/a.txt", "a");
    WorkingFileStepHook = swapBeforeRename;
    for (const std::string name : {"list.csv", "list.xlsx", "list.sqlite"}) {
        SCOPED_TRACE(name);
        const std::string output = dir.str() + "/" + name;
        std::ostringstream out, err;
        const int code = RunListCommand({"-q", "--columns", "path", "-o", output, listed}, out, err,
                                        false, nullptr);
        EXPECT_EQ(code, 1);
        EXPECT_THAT(err.str(), HasSubstr("another file was put in the place"));
        EXPECT_EQ(test::FileContent(output).find("a.txt"), std::string::npos);
    }
    WorkingFileStepHook = nullptr;
}

#ifndef _WIN32

constexpr uid_t kOtherUser = 65534;

mode_t modeOf(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// A root-owned private file that another user would like root to write over.
struct Victim {
    std::string path;
    explicit Victim(const test::TempDir& dir) : path(dir.file("victim", "secret\n")) {
        chmod(path.c_str(), 0600);
    }
    void expectUntouched() const {
        const std::string content = test::FileContent(path);
        EXPECT_TRUE(content == "secret\n") << "the victim now holds " << content.size() << " bytes";
        EXPECT_EQ(modeOf(path), 0600u);
    }
};

class SharedFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root, to give files to another user";
        }
        listed = dir.folder("listed");
        dir.file("listed/a.txt", "a");
        shared = dir.folder("shared");
        ASSERT_EQ(chown(shared.c_str(), kOtherUser, kOtherUser), 0);
    }
    void TearDown() override { WorkingFileStepHook = nullptr; }

    test::TempDir dir;
    std::string listed, shared;
};

std::string victimPath;

// What another user who owns the folder does the moment the working file appears: puts a
// link to the victim in its place, hoping the rest of the write follows the name.
void plantLink(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        unlink(path.c_str());
        ASSERT_EQ(symlink(victimPath.c_str(), path.c_str()), 0);
        ASSERT_EQ(lchown(path.c_str(), kOtherUser, kOtherUser), 0);
    }
}

TEST_F(SharedFolder, WorkingFileSwappedForALinkNeverRedirectsTheWrite) {
    const Victim victim(dir);
    victimPath = victim.path;
    WorkingFileStepHook = plantLink;
    for (const std::string name : {"report.csv", "report.jsonl", "report.xlsx", "report.sqlite"}) {
        SCOPED_TRACE(name);
        const auto result =
            test::RunList({"-q", "--columns", "path", "-o", shared + "/" + name, listed});
        EXPECT_EQ(result.code, 1);
        EXPECT_THAT(result.err, HasSubstr("another file was put in the place"));
        victim.expectUntouched();
    }
}

TEST_F(SharedFolder, LinkAtTheOutputIsFollowedOnlyWhenItIsTheUsersOwn) {
    const Victim victim(dir);
    const std::string notes = dir.file("listed/notes.txt", "precious\n");
    const std::string earlier = dir.file("elsewhere/earlier.csv", "old\n");
    const std::string foreignFolder = shared + "/folder";
    ASSERT_EQ(symlink(dir.folder("elsewhere").c_str(), foreignFolder.c_str()), 0);
    ASSERT_EQ(lchown(foreignFolder.c_str(), kOtherUser, kOtherUser), 0);
    struct Case {
        std::string name, link, target;
        uid_t owner;
        int code;
        std::string message;
    } cases[] = {
        {"planted by another user", shared + "/report.csv", victim.path, kOtherUser, 2,
         "belongs to another user"},
        {"own link into the listing", dir.str() + "/out.csv", notes, 0, 2,
         "it is one of the files to list"},
        {"own link elsewhere", dir.str() + "/mine.csv", earlier, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(symlink(c.target.c_str(), c.link.c_str()), 0);
        ASSERT_EQ(lchown(c.link.c_str(), c.owner, c.owner), 0);
        const auto result = test::RunList({"-q", "--columns", "path", "-o", c.link, listed});
        EXPECT_EQ(result.code, c.code) << result.err;
        if (!c.message.empty()) {
            EXPECT_THAT(result.err, HasSubstr(c.message));
        }
        EXPECT_TRUE(fs::is_symlink(c.link));
    }
    victim.expectUntouched();
    EXPECT_EQ(test::FileContent(notes), "precious\n");
    EXPECT_EQ(test::FileContent(earlier).rfind("path\r\n", 0), 0u);
    // A folder reached through another user's link is refused too.
    const auto result =
        test::RunList({"-q", "--columns", "path", "-o", foreignFolder + "/new.csv", listed});
    EXPECT_EQ(result.code, 2);
    EXPECT_THAT(result.err, HasSubstr("belongs to another user"));
    EXPECT_FALSE(fs::exists(dir.str() + "/elsewhere/new.csv"));
}

// Inside a listed folder only a list of an earlier run is replaced: a workbook by the mark
// it carries, a text list by a first line that is the one this run writes.
TEST(ListInListedFolder, OnlyAnEarlierListIsReplaced) {
    test::TempDir dir;
    const std::string listed = dir.folder("listed");
    dir.file("listed/a.txt", "a");
    const std::string made = listed + "/budget.xlsx";
    ASSERT_EQ(test::RunCommand({QUORVANE_PYTHON, "-c",
                                "import openpyxl,sys; openpyxl.Workbook().save(sys.argv[1])", made})
                  .exitCode,
              0);
    struct Case {
        std::string name, content;
        std::vector<std::string> columns;
        bool replaced;
    } cases[] = {
        {"budget.xlsx", test::FileContent(made), {"path"}, false},
        {"other.csv", "path,size\r\n", {"path"}, false},
        {"same.csv", "path,size\r\n/x,1\r\n", {"path,size"}, true},
        {"lf.csv", "path\n", {"path"}, false},
        {"other.jsonl", "{\"path\":\"/x\",\"size\":1}\n", {"path"}, false},
        {"same.jsonl", "{\"path\":\"/x\\\"y\",\"size\":null}\n", {"path,size"}, true},
        {"empty.jsonl", "", {"path"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = listed + "/" + c.name;
        { std::ofstream(output, std::ios::binary) << c.content; }
        const auto result = test::RunList({"-q", "--columns", c.columns[0], "-o", output, listed});
        if (c.replaced) {
            EXPECT_EQ(result.code, 0) << result.err;
            EXPECT_NE(test::FileContent(output), c.content);
        } else {
            EXPECT_EQ(result.code, 2);
            EXPECT_THAT(result.err, HasSubstr("it is one of the files to list"));
            EXPECT_EQ(test::FileContent(output), c.content);
        }
    }
    // A workbook this program wrote is a list, whatever wrote it before.
    const std::string list = listed + "/list.xlsx";
    ASSERT_EQ(test::RunList({"-q", "-o", list, dir.folder("elsewhere")}).code, 0);
    EXPECT_EQ(test::RunList({"-q", "-o", list, listed}).code, 0);
}

// The output's folder counts as listed wherever the walk reaches it: deep below a listed
// folder (judged before the walk), or through a link (judged when the walk gets there, and
// then nothing is written); without subfolders, only the folder itself counts.
TEST(ListInListedFolder, FolderReachedAnyWayIsJudged) {
    test::TempDir dir;
    const std::string listed = dir.folder("listed");
    dir.file("listed/a.txt", "a");
    const std::string deep = dir.file("listed/sub/deeper/notes.csv", "keep\r\n");
    const std::string linked = dir.file("elsewhere/notes.csv", "keep\r\n");
    fs::create_directory_symlink(dir.str() + "/elsewhere", listed + "/link");
    struct Case {
        std::string name, output;
        std::vector<std::string> options;
        int code;
    } cases[] = {
        {"deep below", deep, {}, 2},
        {"deep below, no subfolders", deep, {"--no-subfolders"}, 0},
        {"through a link", linked, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"-q", "--columns", "path", "-o", c.output};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(listed);
        const auto result = test::RunList(args);
        EXPECT_EQ(result.code, c.code) << result.err;
        if (c.code == 2) {
            EXPECT_THAT(result.err, HasSubstr("it is one of the files to list"));
            EXPECT_EQ(test::FileContent(c.output), "keep\r\n");
        } else {
            EXPECT_EQ(test::FileContent(c.output).rfind("path\r\n", 0), 0u);
        }
        // Nothing of the run is left beside it.
        std::size_t files = 0;
        for (const auto& entry : fs::directory_iterator(fs::path(c.output).parent_path())) {
            files += entry.is_regular_file() ? 1 : 0;
        }
        EXPECT_EQ(files, 1u);
    }
    // An earlier list there is replaced, whichever way the walk reaches it.
    ASSERT_EQ(test::RunList({"-q", "--columns", "path", "-o", linked, dir.folder("other")}).code,
              0);
    EXPECT_EQ(test::RunList({"-q", "--columns", "path", "-o", linked, listed}).code, 0);
}

struct ProgramRun {
    int status;
    std::string err;
};

// Runs the real program with standard output going to `out` and its errors caught; with
// `ignorePipe`, as from a shell that ignores SIGPIPE.
ProgramRun runProgram(const std::vector<std::string>& argv, const std::string& tmpdir, int out,
                      bool ignorePipe) {
    int errPipe[2];
    if (pipe(errPipe) != 0) {
        return {-1, "pipe failed"};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out, STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(errPipe[0]);
        signal(SIGPIPE, ignorePipe ? SIG_IGN : SIG_DFL);
        setenv("TMPDIR", tmpdir.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(errPipe[1]);
    ProgramRun run{};
    char buffer[4096];
    for (ssize_t n; (n = read(errPipe[0], buffer, sizeof buffer)) > 0;) {
        run.err.append(buffer, static_cast<std::size_t>(n));
    }
    close(errPipe[0]);
    waitpid(pid, &run.status, 0);
    return run;
}

// A workbook for standard output is made in the temporary folder first: nothing of it stays
// there however the run ends, it is never a row, and a failed write says why.
TEST(StandardOutput, WorkbookCopyLeavesNothingAndFailuresSayWhy) {
    test::TempDir dir;
    const std::string temp = dir.folder("temp");
    const std::string listed = dir.folder("listed");
    for (int i = 0; i < 2000; ++i) {
        dir.file("listed/file-" + std::to_string(i) + ".txt");
    }
    const std::string program = QUORVANE_BINARY_DIR "/quorvane-list";
    int closedPipe[2];
    ASSERT_EQ(pipe(closedPipe), 0);
    close(closedPipe[0]);
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    struct Case {
        std::string name, format;
        int out;
        bool ignorePipe;
        std::string message;  // "": killed by SIGPIPE
    } cases[] = {
        {"workbook, reader gone", "xlsx", closedPipe[1], false, ""},
        {"workbook, reader gone, SIGPIPE ignored", "xlsx", closedPipe[1], true,
         "standard output: Broken pipe"},
        {"CSV, reader gone, SIGPIPE ignored", "csv", closedPipe[1], true,
         "standard output: Broken pipe"},
        {"workbook, disk full", "xlsx", full, false, "standard output: No space left on device"},
        {"CSV, disk full", "csv", full, false, "standard output: No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = runProgram({program, "-q", "--format", c.format, "-o", "-", listed},
                                          temp, c.out, c.ignorePipe);
        if (c.message.empty()) {
            EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGPIPE) << run.err;
        } else {
            EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.err;
            EXPECT_THAT(run.err, HasSubstr(c.message));
        }
        EXPECT_TRUE(fs::is_empty(temp));
    }
    close(closedPipe[1]);
    close(full);

    // The temporary folder listed while the copy is made there.
    dir.file("temp/kept.txt");
    const std::string saved = dir.str() + "/out.xlsx";
    const int file = open(saved.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const ProgramRun run =
        runProgram({program, "-q", "--columns", "path", "-o", "-", temp}, temp, file, false);
    close(file);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err;
    const auto book = test::ReadXlsx(saved);
    std::vector<std::string> rows;
    for (const auto& [cell, value] : book.sheets.at(0).cells) {
        rows.push_back(value.value);
    }
    EXPECT_THAT(rows, ::testing::UnorderedElementsAre("path", temp + "/kept.txt"));
    EXPECT_EQ(test::NamesIn(temp), std::vector<std::string>{"kept.txt"});
}

#endif

}  // namespace
}  // namespace quorvane
