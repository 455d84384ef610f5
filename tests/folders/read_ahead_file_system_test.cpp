#include "folders/read_ahead_file_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "folders/add_folder_command.h"
#include "listing/object_factory.h"
#include "platform/paths.h"
#include "platform/real_file_system.h"
#include "support/fakes.h"
#include "support/folder_read_hook.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// What a walk gave: its rows and the folders it told of, with why.
struct Walked {
    std::vector<std::string> rows;
    std::vector<std::pair<std::string, std::string>> unreadable;
    bool operator==(const Walked&) const = default;
};

Walked walk(const std::string& top, bool readAhead) {
    ObjectFactory factory;
    factory.registerFileSystem(kFileSystemClass,
                               [readAhead]() -> std::unique_ptr<FileSystemObject> {
                                   auto real = std::make_unique<RealFileSystem>();
                                   if (!readAhead) {
                                       return real;
                                   }
                                   return std::make_unique<ReadAheadFileSystem>(std::move(real));
                               });
    test::FakeEvents events;
    test::RecordingReporter reporter;
    WalkContext context{factory, events, reporter};
    Walked walked;
    context.unreadable = [&](const std::string& folder, const std::string& reason) {
        walked.unreadable.emplace_back(folder, reason);
    };
    walked.rows = CollectFolderRows(top, context);
    EXPECT_TRUE(reporter.reports.empty());
    return walked;
}

// The window's walk through reads ahead, finishing in any order, gives the folders of the
// walk that reads each folder when it gets there: the same order, the same folders left out
// (links into the listing, a second link to the same folder, a folder nobody may read).
TEST(ReadAheadFileSystem, WalkGivesWhatTheWalkWithoutItGives) {
    test::TempDir dir;
    const std::string top = dir.folder("L");
    for (const std::string a : {"a", "b", "c"}) {
        for (const std::string b : {"x", "y", "z"}) {
            dir.folder("L/" + a + "/" + b + "/deep");
        }
    }
#ifndef _WIN32
    dir.folder("outside/o");
    fs::create_directory_symlink(dir.str() + "/outside", top + "/a/out-one");
    fs::create_directory_symlink(dir.str() + "/outside", top + "/c/out-two");
    fs::create_directory_symlink(top + "/a", top + "/b/back-into-a");
    dir.folder("L/locked/hidden-away");
    fs::permissions(top + "/locked", fs::perms::owner_write);
#endif
    const auto run = [&](bool readAhead, std::size_t readers, auto delay) {
        const test::ScopedFolderReadHook hook(readers, [&](const std::string& folder) {
            std::this_thread::sleep_for(delay(folder));
        });
        test::Unprivileged unprivileged;
        return walk(top, readAhead);
    };
    const auto none = [](const std::string&) { return std::chrono::microseconds(0); };
    const Walked reference = run(false, 1, none);
    EXPECT_GE(reference.rows.size(), 1u + 3u + 9u + 9u);

    EXPECT_EQ(run(true, 1, none), reference);
    for (const auto& delay : test::OutOfOrderDelays()) {
        EXPECT_EQ(run(true, 8, delay), reference);
    }
}

#ifndef _WIN32
// Each level's readers end with its pass: a deep tree does not keep a reader for every level
// above the one being walked.
TEST(ReadAheadFileSystem, DeepTreeKeepsNoReadersOfLevelsDone) {
    test::TempDir dir;
    std::string relative = "D";
    for (int i = 0; i < 200; ++i) {
        relative += "/d";
    }
    dir.folder(relative);
    std::atomic<std::size_t> most = 0;
    const test::ScopedFolderReadHook hook(1, [&](const std::string&) {
        const auto threads = static_cast<std::size_t>(
            std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
        for (std::size_t seen = most;
             threads > seen && !most.compare_exchange_weak(seen, threads);) {
        }
    });
    EXPECT_EQ(walk(dir.str() + kSeparator + "D", true).rows.size(), 201u);
    EXPECT_GT(most, 0u);
    EXPECT_LT(most, 20u);
}
#endif

}  // namespace
}  // namespace quorvane
