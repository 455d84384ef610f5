/*
 * Tests GetSubDirectories2016 and CollectFolderRows. GetSubDirectories2016 grows a list of folder
 * paths in place into a breadth-first walk of their subfolders. FakeWalk joins an in-memory
 * FakeFolderTree to an ObjectFactory and a WalkContext, so each case can set failures, attributes,
 * links, identities, name rules or a path limit on single folders. It then reads back the walked
 * list, how many file-system objects were made and the error reports. RealWalk does the same on
 * the disk inside a temporary folder, where the expected walk is rebuilt independently with
 * std::filesystem.
 */
#include "folders/subfolder_walker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#ifndef _WIN32
#include <pthread.h>
#endif

#ifdef _WIN32
#include <windows.h>
#endif

#include "folders/add_folder_command.h"
#include "platform/character_codes.h"
#include "platform/paths.h"
#include "platform/real_file_system.h"
#include "support/fake_file_system.h"
#include "support/fakes.h"
#include "support/portable.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Paths = std::vector<std::string>;

// A walk over an in-memory tree.
class FakeWalk {
  public:
    // Every file-system object the walk asks the factory for comes from the tree, and isFolder
    // answers from the tree too, so these walks never touch the disk.
    FakeWalk() {
        factory.registerFileSystem(kFileSystemClass, [this] { return tree.makeFileSystem(); });
        context.isFolder = [this](const std::string& path) { return tree.isFolder(path); };
    }

    // Paths are written with "/" here, and walked with the platform's separator.
    Paths walk(Paths list) {
        // Cases are written with '/' and converted to the platform separator and back, so one
        // table serves both platforms; where the separator is '/', both loops change nothing.
        for (auto& path : list) {
            std::replace(path.begin(), path.end(), '/', kSeparator);
        }
        GetSubDirectories2016(list, true, context);
        for (auto& path : list) {
            std::replace(path.begin(), path.end(), kSeparator, '/');
        }
        return list;
    }

    // The line numbers of the error reports, in order.
    std::vector<int> reportedLines() const {
        // Each report must contain the walker's location text. The number after it is parsed with
        // stoi, which stops at the first non-digit. A report without the text counts as 0, and the
        // EXPECT marks the test failed.
        std::vector<int> lines;
        const std::string where =
            "in Orrinstead2021/08/31.AddFolder.GetSubDirectories2016 at line ";
        for (const auto& report : reporter.reports) {
            const auto at = report.find(where);
            EXPECT_NE(at, std::string::npos) << report;
            lines.push_back(at == std::string::npos ? 0
                                                    : std::stoi(report.substr(at + where.size())));
        }
        return lines;
    }

    test::FakeFolderTree tree;
    ObjectFactory factory;
    test::FakeEvents events;
    test::RecordingReporter reporter;
    // context holds references to factory, events and reporter, so it is declared after them;
    // members are built in declaration order, which makes those references valid.
    WalkContext context{factory, events, reporter};
};

// The fake enumeration gives siblings in the order they were added, so this order sets each
// level's order; each path brings its parent folders with it, as the expected walks show.
void addExampleTree(test::FakeFolderTree& tree, const Paths& order) {
    for (const auto& path : order) {
        tree.add(path);
    }
}

// Trace: A is read first and gives B, then C, in the order they were added. The next pass gives D
// under B, then E and F under C. The last pass gives G. That is seven paths from four levels, and
// one file-system object per level, four in all.
TEST(SubfolderWalker, GoesBreadthFirstInEnumerationOrderOneCallPerLevel) {
    FakeWalk w;
    addExampleTree(w.tree, {"A/B/D/G", "A/C/E", "A/C/F"});
    EXPECT_THAT(w.walk({"A/"}),
                ElementsAre("A/", "A/B/", "A/C/", "A/B/D/", "A/C/E/", "A/C/F/", "A/B/D/G/"));
    EXPECT_EQ(w.tree.fileSystems, 4);
    // The walk yields to events at least once for each of the seven folders it returns.
    EXPECT_GE(w.events.yields, 7);
    EXPECT_THAT(w.reporter.reports, IsEmpty());

    // Adding the paths in reverse reverses the sibling order within each level, but the levels
    // still come in the same order.
    FakeWalk reversed;
    addExampleTree(reversed.tree, {"A/C/F", "A/C/E", "A/B/D/G"});
    EXPECT_THAT(reversed.walk({"A/"}),
                ElementsAre("A/", "A/C/", "A/B/", "A/C/F/", "A/C/E/", "A/B/D/", "A/B/D/G/"));
}

// A folder with no subfolders needs only one level's file-system object and no further pass.
TEST(SubfolderWalker, FolderWithoutSubfoldersIsReturnedUnchangedWithoutNestedCall) {
    FakeWalk w;
    w.tree.add("A");
    EXPECT_THAT(w.walk({"A/"}), ElementsAre("A/"));
    EXPECT_EQ(w.tree.fileSystems, 1);
}

// Equal start paths are not merged: each is walked, so B and C follow once for each copy of A.
TEST(SubfolderWalker, SamePathTwiceIsWalkedTwice) {
    FakeWalk w;
    addExampleTree(w.tree, {"A/B", "A/C"});
    EXPECT_THAT(w.walk({"A/", "A/"}), ElementsAre("A/", "A/", "A/B/", "A/C/", "A/B/", "A/C/"));
}

// A folder is walked once, whatever leads to it. Knowing where a link leads, the walk
// leaves out a link into the listed folder, whose target it reaches under its own path, and
// a link to a folder that holds the listed one; knowing only who a folder is, it walks each
// target once, through whatever path reaches it first.
TEST(SubfolderWalker, WalksEachFolderOnceWhateverLeadsToIt) {
    using Identities = test::FakeFolderTree::Identities;
    // withLineage is the expected walk when the tree tells where each link leads; identityOnly is
    // the expected walk when the tree gives only each folder's own identity.
    struct Case {
        std::string name;
        Paths entries;  // in enumeration order; "link>target" makes a link
        Paths withLineage, identityOnly;
    };
    // In the first case, with lineage, link A/l is dropped because its target lies inside A, and
    // A/t is walked under its own path. With identities only, A/l is met first, so t's contents
    // appear under A/l, and A/t is skipped as already seen.
    const Case cases[] = {
        {"link read before its target",
         {"A/l>A/t", "A/t/x"},
         {"A/", "A/t/", "A/t/x/"},
         {"A/", "A/l/", "A/l/x/"}},
        {"link to a target deeper than itself",
         {"A/d/t/x", "A/l>A/d/t"},
         {"A/", "A/d/", "A/d/t/", "A/d/t/x/"},
         {"A/", "A/d/", "A/l/", "A/l/x/"}},
        {"links to the listed folder and above it",
         {"P/A/B", "P/A/B/up>P/A", "P/A/out>P"},
         {"P/A/", "P/A/B/"},
         {"P/A/", "P/A/B/", "P/A/out/"}},
        {"two links to one folder outside",
         {"O/g", "A/o1>O", "A/o2>O"},
         {"A/", "A/o1/", "A/o1/g/"},
         {"A/", "A/o1/", "A/o1/g/"}},
    };
    for (const auto& c : cases) {
        for (const auto identities : {Identities::WithLineage, Identities::Own}) {
            SCOPED_TRACE(c.name + (identities == Identities::Own ? ", identities only" : ""));
            FakeWalk w;
            w.tree.identities = identities;
            for (const auto& entry : c.entries) {
                const auto arrow = entry.find('>');
                if (arrow == std::string::npos) {
                    w.tree.add(entry);
                } else {
                    w.tree.link(entry.substr(0, arrow), entry.substr(arrow + 1));
                }
            }
            // Each walk starts from the first expected path, which is always the listed folder.
            const Paths start = {c.withLineage.front()};
            EXPECT_THAT(
                w.walk(start),
                ElementsAreArray(identities == Identities::Own ? c.identityOnly : c.withLineage));
            EXPECT_THAT(w.reporter.reports, IsEmpty());
        }
    }
}

TEST(SubfolderWalker, FolderThatCannotBeListedIsDroppedSilently) {
    struct Case {
        int error;
        std::size_t failAfter;
        Paths expected;
    };
    // Denied or not-found failures drop A/C. If one entry was read before the failure, C1 survives
    // and is walked. Any other error keeps A/C as well. No case produces a report.
    const Case cases[] = {
        {errnum::kPermissionDenied, 0, {"A/", "A/B/", "A/D/", "A/B/B1/", "A/D/D1/"}},
        {errnum::kPathNotFound, 0, {"A/", "A/B/", "A/D/", "A/B/B1/", "A/D/D1/"}},
        // What was collected before the failure stays and is walked like the rest.
        {errnum::kPathNotFound,
         1,
         {"A/", "A/B/", "A/D/", "A/B/B1/", "A/C/C1/", "A/D/D1/", "A/C/C1/X/"}},
        // Other failures keep the folder, again with what was collected.
        {errnum::kInvalidCall,
         1,
         {"A/", "A/B/", "A/C/", "A/D/", "A/B/B1/", "A/C/C1/", "A/D/D1/", "A/C/C1/X/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("error " + std::to_string(c.error) + " after " + std::to_string(c.failAfter));
        FakeWalk w;
        addExampleTree(w.tree, {"A/B/B1", "A/C/C1/X", "A/C/C2", "A/D/D1"});
        // at returns the tree's own folder by reference, so the failure settings below apply to
        // the walked tree.
        auto& c2 = w.tree.at("A/C");
        c2.failure = Failure(c.error, "failed");
        c2.failAfter = c.failAfter;
        EXPECT_THAT(w.walk({"A/"}), ElementsAreArray(c.expected));
        EXPECT_THAT(w.reporter.reports, IsEmpty());
    }
}

// When the only start folder cannot be listed, the start path itself is removed as well, which
// leaves the list empty.
TEST(SubfolderWalker, StartFolderThatCannotBeListedLeavesNothing) {
    FakeWalk w;
    w.tree.add("A/B");
    w.tree.at("A").failure = Failure(errnum::kPermissionDenied, "Permission denied");
    EXPECT_THAT(w.walk({"A/"}), IsEmpty());
    EXPECT_THAT(w.reporter.reports, IsEmpty());
}

// With failFrom at 2, A/ is read once and then fails. The failed entry is removed by searching for
// the first equal path, so the leading A/ goes. The later A/ stays in place, and B, found by the
// first read, stays too.
TEST(SubfolderWalker, FolderCheckRemovesTheFirstEqualItem) {
    FakeWalk w;
    w.tree.add("A/B");
    w.tree.add("X");
    auto& a = w.tree.at("A");
    a.failure = Failure(errnum::kPermissionDenied, "Permission denied");
    a.failFrom = 2;
    EXPECT_THAT(w.walk({"A/", "X/", "A/"}), ElementsAre("X/", "A/", "A/B/"));
}

// Attributes are compared as whole values. In these cases 22 and 1046 drop the folder and
// everything below it, while 54 and 1040 keep it. A folder with 22 is still kept when it is marked
// as root.
TEST(SubfolderWalker, ExcludesExactlyHiddenSystemFoldersUnlessRoot) {
    struct Case {
        std::string folder;
        std::uint32_t attributes;
        bool root;
        Paths expected;
    };
    const Paths all = {"A/", "A/B/", "A/C/", "A/B/D/"};
    const Case cases[] = {
        {"A", 22, false, {"A/"}},
        {"A", 1046, false, {"A/"}},
        {"A", 22, true, all},
        {"A", 54, false, all},
        {"A/B", 22, false, {"A/", "A/C/"}},
        {"A/B", 1046, false, {"A/", "A/C/"}},
        {"A/B", 54, false, all},
        {"A/B", 1040, false, all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder + " " + std::to_string(c.attributes));
        FakeWalk w;
        addExampleTree(w.tree, {"A/B/D", "A/C"});
        w.tree.at(c.folder).attributes = c.attributes;
        w.tree.at(c.folder).root = c.root;
        EXPECT_THAT(w.walk({"A/"}), ElementsAreArray(c.expected));
    }
}

// Each name is checked three ways: by HasBadCharacter directly, by a walk with
// skipUnrepresentableNames on (which drops a name with a bad character), and by a walk with it off
// (which keeps it). "." and ".." are never walked as subfolders either way.
TEST(SubfolderWalker, SkipsNamesOnlyUnderTheCodePageRule) {
#ifdef _WIN32
    // On Windows the test only runs when the typographic apostrophe converts to its own Unicode
    // code, since the bad/good columns assume that.
    if (AnsiCharacterCodes("\xE2\x80\x99") != std::vector<int>{0x2019}) {
        GTEST_SKIP() << "the cases are UTF-8's; this user's ANSI code page has its own test";
    }
#endif
    struct Case {
        std::string name;
        bool bad;         // HasBadCharacter
        bool codePage;    // taken where names must fit the code page (Windows)
        bool everywhere;  // taken where every name can be opened (Linux)
    };
    const Case cases[] = {
        {"plain", false, true, true},
        {"caf\xC3\xA9", false, true, true},      // e acute
        {"it\xE2\x80\x99s", false, true, true},  // typographic apostrophe
        {"en\xE2\x80\x93"
         "dash",
         false, true, true},  // en dash
        {"\xE6\x97\xA5\xF0\x9F\x93\x81", false, true, true},
        {"nbsp\xC2\xA0", false, true, true},  // U+00A0, just past the C1 controls
        {"a?b", true, false, true},
        {"tab\t", true, false, true},
        {"new\nline", true, false, true},
        {"\x1F", true, false, true},
        {"del\x7F", true, false, true},
        {"\xC2\x80", true, false, true},  // U+0080
        {"\xC2\x9F", true, false, true},  // U+009F
        {"latin1\xE9", true, false, true},
        {"\xFF", true, false, true},
        {"cut\xE2\x80", true, false, true},
        {"\xED\xA0\x80", true, false, true},  // encoded surrogate
        {".", false, false, false},
        {"..", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HasBadCharacter(c.name), c.bad);
        for (const bool codePageRule : {true, false}) {
            FakeWalk w;
            w.context.skipUnrepresentableNames = codePageRule;
            w.tree.add("A/" + c.name + "/X");
            w.tree.add("A/next");
            // The walk with the name kept: A, then the name's folder and A/next in the order
            // added, then X below the name.
            const Paths taken = {"A/", "A/" + c.name + "/", "A/next/", "A/" + c.name + "/X/"};
            const bool expected = codePageRule ? c.codePage : c.everywhere;
            EXPECT_EQ(w.walk({"A/"}), expected ? taken : Paths({"A/", "A/next/"}));
        }
    }
    // An empty name contains no bad character.
    EXPECT_FALSE(HasBadCharacter(""));
#ifdef _WIN32
    // The code-page rule is on by default only on Windows.
    EXPECT_TRUE(kSkipUnrepresentableNames);
#else
    EXPECT_FALSE(kSkipUnrepresentableNames);
#endif
}

#ifdef _WIN32
// Under Windows-1252, names whose characters convert to 233 or 160 pass. Names converting to 128,
// 146 or 150 are bad, as are names the code page cannot hold at all.
TEST(SubfolderWalker, BadCharactersFollowTheUsersAnsiCodePage) {
    if (AnsiCharacterCodes("\xE2\x80\x99") != std::vector<int>{146}) {
        GTEST_SKIP() << "the cases are Windows-1252's, which is not this user's code page";
    }
    const std::pair<std::string, bool> cases[] = {
        {"caf\xC3\xA9", false},      // 233
        {"nbsp\xC2\xA0", false},     // 160
        {"euro\xE2\x82\xAC", true},  // 128
        {"it\xE2\x80\x99s", true},   // 146
        {"en\xE2\x80\x93"
         "dash",
         true},                      // 150
        {"\xE6\x97\xA5", true},      // not in the code page
        {"\xF0\x9F\x93\x81", true},  // not in the code page, two UTF-16 units
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         true},  // Polish: Windows-1250's, not 1252's
    };
    for (const auto& [name, bad] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(HasBadCharacter(name), bad);
    }
}
#endif

// A name as long as the limit is refused. A folder whose path, trailing separator included,
// reaches the limit is listed but not walked: with limit 260 and a 259-character name, "A/" plus
// the name plus "/" is 262 characters, so X is left out.
TEST(SubfolderWalker, LimitsNamesAndWalkedPathsToThePathLimit) {
    struct Case {
        std::size_t limit;
        std::size_t nameLength;
        bool taken;
    };
    // The third case expects kPlatformPathLimit to be above 260, since a 260-character name is
    // taken under it.
    const Case cases[] = {
        {260, 259, true},   {260, 260, false},   {kPlatformPathLimit, 260, true},
        {4096, 4095, true}, {4096, 4096, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " " + std::to_string(c.nameLength));
        FakeWalk w;
        w.context.pathLimit = c.limit;
        const std::string name(c.nameLength, 'n');
        w.tree.add("A/" + name + "/X");
        Paths expected = {"A/"};
        if (c.taken) {
            expected.push_back("A/" + name + "/");
            // A path past the limit is listed, but not walked.
            if (expected.back().size() < c.limit) {
                expected.push_back("A/" + name + "/X/");
            }
        }
        EXPECT_EQ(w.walk({"A/"}), expected);
    }

    // A start path of the limit's length stays, but is not walked.
    FakeWalk w;
    w.context.pathLimit = 260;
    // 259 characters plus the separator make 260, exactly the limit.
    const std::string start(259, 's');
    w.tree.add(start + "/B");
    EXPECT_THAT(w.walk({start + "/"}), ElementsAre(start + "/"));
}

TEST(SubfolderWalker, ReportsFailuresWithItsOwnLocationUntilTheFolderCheckTakesOver) {
    // Without a file-system object: creating it, getting the folder and its attribute test
    // are reported; the enumeration and everything after it fall under the folder check.
    {
        FakeWalk w;
        ObjectFactory empty;
        // The context takes the empty factory but keeps the tree's isFolder, so only creating the
        // file-system object can fail.
        WalkContext context{empty, w.events, w.reporter};
        context.isFolder = w.context.isFolder;
        w.tree.add("A/B");
        w.tree.add("C");
        Paths list = {"A/", "C/"};
        GetSubDirectories2016(list, true, context);
        // Neither start folder is removed, and B is never found.
        EXPECT_THAT(list, ElementsAre("A/", "C/"));
        EXPECT_THAT(w.reportedLines(), ElementsAre(100, 112, 116));
    }
    // An attribute failure of the first folder of a pass is reported and the folder walked;
    // of a later one, silently ends its turn. The copy step reports it either way.
    struct Case {
        std::string failing;
        std::vector<int> lines;
        Paths expected;
    };
    // A/B opens the second pass, so its failure adds its own report and B1 is still found. A/C
    // comes second in that pass, so it adds no report of its own and C1 is missing.
    const Case cases[] = {
        {"A/B", {116, 158}, {"A/", "A/B/", "A/C/", "A/B/B1/", "A/C/C1/"}},
        {"A/C", {158}, {"A/", "A/B/", "A/C/", "A/B/B1/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        FakeWalk w;
        addExampleTree(w.tree, {"A/B/B1", "A/C/C1"});
        w.tree.at(c.failing).attributeFailure = Failure(errnum::kInvalidCall, "Bad attributes");
        EXPECT_THAT(w.walk({"A/"}), ElementsAreArray(c.expected));
        EXPECT_THAT(w.reportedLines(), ElementsAreArray(c.lines));
        ASSERT_FALSE(w.reporter.reports.empty());
        // Each report opens with the failure's own message followed by a CRLF.
        EXPECT_THAT(w.reporter.reports[0], ::testing::StartsWith("Bad attributes\r\n"));
    }
}

// A root's children get single separators after the root's own separator. The root's attributes of
// 22 do not exclude it, because root is set.
TEST(CollectFolderRows, RootGivesSingleSeparatorsAndUnlistableFolderGivesNoRow) {
    FakeWalk w;
#ifdef _WIN32
    const std::string drive = "C:";
#else
    // Off Windows the drive is empty, so every path starts at the separator.
    const std::string drive;
#endif
    const auto at = [&](const std::string& path) { return test::NativePath(drive + path); };
    w.tree.add(at("/A/X"));
    w.tree.add(at("/B"));
    w.tree.at(at("/")).root = true;
    w.tree.at(at("/")).attributes = 22;
    EXPECT_THAT(CollectFolderRows(at("/"), w.context),
                ElementsAre(at("/"), at("/A/"), at("/B/"), at("/A/X/")));

    // Given as the starting folder, an unreadable folder yields no row and no report.
    w.tree.at(at("/B")).failure = Failure(errnum::kPermissionDenied, "Permission denied");
    EXPECT_THAT(CollectFolderRows(at("/B"), w.context), IsEmpty());
    EXPECT_THAT(w.reporter.reports, IsEmpty());
}

// Walks on the machine's own file system.
class RealWalk : public ::testing::Test {
  protected:
    RealWalk() {
        factory.registerFileSystem(kFileSystemClass,
                                   [] { return std::make_unique<RealFileSystem>(); });
    }

    std::string root() const { return dir.str() + kSeparator; }

    Paths walk(const std::string& relative) {
        WalkContext context{factory, events, reporter};
        Paths list = {root() + test::NativePath(relative)};
        GetSubDirectories2016(list, true, context);
        return list;
    }

    // The breadth-first order with each folder's subfolders in directory-read order.
    Paths expectedWalk(const std::string& relative) const {
        Paths out = {root() + test::NativePath(relative)};
        for (std::size_t i = 0; i < out.size(); ++i) {
            for (const auto& entry : fs::directory_iterator(toFsPath(out[i]))) {
                if (entry.is_directory()) {
                    out.push_back(out[i] + fromFsPath(entry.path().filename()) + kSeparator);
                }
            }
        }
        return out;
    }

    test::TempDir dir;
    ObjectFactory factory;
    test::FakeEvents events;
    test::RecordingReporter reporter;
};

// The file in A/C is not a folder, so seven paths come back, with the deepest folder last.
TEST_F(RealWalk, WalksTheExampleTreeLevelByLevelInDirectoryOrder) {
    for (const auto* path : {"A/B/D/G", "A/C/E", "A/C/F"}) {
        dir.folder(path);
    }
    dir.file("A/C/file.txt");
    const Paths walked = walk("A/");
    EXPECT_EQ(walked, expectedWalk("A/"));
    ASSERT_EQ(walked.size(), 7u);
    EXPECT_EQ(walked.back(), root() + test::NativePath("A/B/D/G/"));
    EXPECT_THAT(reporter.reports, IsEmpty());
}

// A tree may be deeper than the stack holds levels: the walk keeps its levels elsewhere.
TEST_F(RealWalk, TreeDeeperThanTheStackIsWalkedWhole) {
#ifdef _WIN32
    GTEST_SKIP() << "the small stack is set with pthreads";
#else
    constexpr int kLevels = 1500;  // a path below PATH_MAX, so the folder can be removed
    std::string relative = "A/";
    Paths expected = {root() + relative};
    dir.folder(relative);
    // Each level adds "d/", so 1500 levels add 3000 characters to the path.
    for (int i = 0; i < kLevels; ++i) {
        relative += "d/";
        ASSERT_TRUE(fs::create_directory(root() + relative));
        expected.push_back(root() + relative);
    }
    Paths walked;
    // A stack of 256 KB: a walk that took a frame per level would overflow it.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    // The walk runs on the new thread's 256 KB stack. work stays on this thread's stack and is
    // joined before it goes out of scope, so the pointer passed to the thread stays valid.
    std::function<void()> work = [&] { walked = walk("A/"); };
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* arg) -> void* {
                      (*static_cast<std::function<void()>*>(arg))();
                      return nullptr;
                  },
                  &work),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(walked, expected);
    EXPECT_THAT(reporter.reports, IsEmpty());
#endif
}

// up leads back to A, and parent (a relative "..") also leads to A, so both are left out. out
// leads outside A and is walked once, with In below it. The order of the result is not checked.
TEST_F(RealWalk, FollowsLinksOnceAndNotBackToAnAncestor) {
    QUORVANE_SKIP_WITHOUT_LINKS();
    dir.folder("A/B/C");
    dir.folder("Outside/In");
    fs::create_directory_symlink(dir.path() / "A", dir.path() / "A/B/C/up");
    fs::create_directory_symlink("..", dir.path() / "A/B/parent");
    fs::create_directory_symlink(dir.path() / "Outside", dir.path() / "A/out");
    const Paths walked = walk("A/");
    EXPECT_THAT(walked,
                ::testing::UnorderedElementsAre(root() + "A/", root() + "A/B/", root() + "A/out/",
                                                root() + "A/B/C/", root() + "A/out/In/"));
    EXPECT_THAT(reporter.reports, IsEmpty());
}

// owner_exec lets the folder be entered but not read. So locked stays out of the list and is named
// once through unreadable with the system's message, while its siblings and their children are
// kept and nothing is reported.
TEST_F(RealWalk, NamesANestedUnreadableFolderAndKeepsEverythingElse) {
    QUORVANE_SKIP_WITHOUT_PERMISSIONS();
    for (const auto* path : {"A/B/x", "A/C/locked/x", "A/D/x"}) {
        dir.folder(path);
    }
    fs::permissions(dir.path() / "A/C/locked", fs::perms::owner_exec);
    std::vector<std::pair<std::string, std::string>> told;
    WalkContext context{factory, events, reporter};
    context.unreadable = [&](const std::string& folder, const std::string& reason) {
        told.emplace_back(folder, reason);
    };
    Paths list = {root() + "A/"};
    {
        test::Unprivileged unprivileged;
        GetSubDirectories2016(list, true, context);
    }
    EXPECT_THAT(list, ::testing::UnorderedElementsAre(root() + "A/", root() + "A/B/",
                                                      root() + "A/C/", root() + "A/D/",
                                                      root() + "A/B/x/", root() + "A/D/x/"));
    EXPECT_THAT(told, ElementsAre(std::make_pair(root() + "A/C/locked/",
                                                 std::string("Permission denied"))));
    EXPECT_THAT(reporter.reports, IsEmpty());
}

#ifdef _WIN32
TEST_F(RealWalk, LeavesOutHiddenSystemFoldersAsWindowsMarksThem) {
    for (const auto* path : {"A/B/x", "A/S/T", "A/Z"}) {
        dir.folder(path);
    }
    const auto hiddenSystem =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const std::wstring s = toFsPath(root() + test::NativePath("A/S")).wstring();
    // Setting the attributes can fail, or fail to stick, on file systems that keep no such
    // attributes; then the test is skipped rather than failed.
    if (!SetFileAttributesW(s.c_str(), hiddenSystem) ||
        GetFileAttributesW(s.c_str()) != hiddenSystem) {
        GTEST_SKIP() << "this file system keeps no Windows attributes";
    }
    const auto native = [&](const char* relative) { return root() + test::NativePath(relative); };
    // S carries the directory, hidden and system attributes, so S and T below it are left out,
    // while B, its child x, and Z stay.
    EXPECT_THAT(walk("A/"), ::testing::UnorderedElementsAre(native("A/"), native("A/B/"),
                                                            native("A/Z/"), native("A/B/x/")));
    EXPECT_THAT(reporter.reports, IsEmpty());
}
#endif

}  // namespace
}  // namespace quorvane
