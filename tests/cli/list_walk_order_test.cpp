#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "support/folder_read_hook.h"
#include "support/list_run.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr bool kSymlinks = false;
#else
constexpr bool kSymlinks = true;
#endif

// A tree of three levels, a few files a folder; beside it, on Linux, links into and out of
// the listing (two to the same outside folder), a folder nobody may read and one removed just
// before it is read.
class WalkOrder : public ::testing::Test {
  protected:
    WalkOrder() {
        top = dir.folder("L");
        for (const std::string a : {"a", "b", "c", "d"}) {
            dir.file("L/" + a + "/file-" + a);
            for (const std::string b : {"x", "y", "z"}) {
                dir.file("L/" + a + "/" + b + "/one");
                dir.file("L/" + a + "/" + b + "/two");
                dir.file("L/" + a + "/" + b + "/deep/three");
            }
        }
        dir.file("L/top-file");
        dir.file("L/b/gone/never-listed");
        gone = at("b/gone") + kSeparator;
        // Removed by whoever runs the listing.
        fs::permissions(at("b"), fs::perms::all);
        fs::permissions(gone, fs::perms::all);
#ifndef _WIN32
        dir.file("outside/o/out-file");
        fs::create_directory_symlink(dir.str() + "/outside", top + "/c/out-one");
        fs::create_directory_symlink(dir.str() + "/outside", top + "/d/out-two");
        fs::create_directory_symlink(top + "/a", top + "/b/back-into-a");
        dir.file("L/locked/hidden-away");
        fs::permissions(top + "/locked", fs::perms::owner_write);
#endif
    }

    // The command line's output and errors with `readers` folders read at once, each read
    // first waiting as `delay` says; the removed folder goes just before its read.
    test::ListRun list(std::size_t readers, const test::ReadDelay& delay) {
        const test::ScopedFolderReadHook hook(readers, [&](const std::string& folder) {
            std::this_thread::sleep_for(delay(folder));
            if (folder == gone) {
                fs::remove_all(gone);
            }
        });
        test::Unprivileged unprivileged;
        return test::RunList({"--columns", "path,size", "--format", "csv", "-o", "-", top});
    }

    // The path of `relative`, given with "/", inside L.
    std::string at(const std::string& relative) const {
        std::string path = top;
        for (const char c : "/" + relative) {
            path += c == '/' ? kSeparator : c;
        }
        return path;
    }

    test::TempDir dir;
    std::string top;
    std::string gone;
};

// Reads finishing in any order give the rows and the messages of one reader reading one
// folder after another: breadth first, each folder in the order the system reads it, every
// folder once, whichever path reaches it first.
TEST_F(WalkOrder, ManyReadsInFlightGiveTheRowsOfOneReader) {
    const auto none = [](const std::string&) { return std::chrono::microseconds(0); };
    const test::ListRun reference = list(1, none);
    // Every file once; the ones out of reach are named.
    std::multiset<std::string> rows;
    std::size_t from = reference.out.find('\n') + 1;
    for (std::size_t end; (end = reference.out.find('\n', from)) != std::string::npos;
         from = end + 1) {
        const std::string line = reference.out.substr(from, end - from);
        rows.insert(line.substr(0, line.rfind(',')));
    }
    EXPECT_EQ(rows.count(at("a/x/one")), 1u);
    EXPECT_EQ(rows.count(at("a/x/deep/three")), 1u);
    EXPECT_EQ(rows.size(), 1u + 4u + 4u * 3u * 3u + (kSymlinks ? 1u : 0u));
    EXPECT_EQ(reference.code, 1);
    EXPECT_NE(reference.err.find("cannot read folder \"" + at("b/gone") + "\""), std::string::npos)
        << reference.err;

    // Slow reads, first the early folders, then at random; then the same with few readers.
    for (const std::size_t readers : {8u, 2u}) {
        for (std::size_t i = 0; i < test::OutOfOrderDelays().size(); ++i) {
            SCOPED_TRACE("readers " + std::to_string(readers) + ", delays " + std::to_string(i));
            dir.file("L/b/gone/never-listed");
            fs::permissions(gone, fs::perms::all);
            const test::ListRun run = list(readers, test::OutOfOrderDelays()[i]);
            EXPECT_EQ(run.code, reference.code);
            EXPECT_EQ(run.out, reference.out);
            EXPECT_EQ(run.err, reference.err);
        }
    }
}

}  // namespace
}  // namespace quorvane
