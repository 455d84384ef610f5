#include "listing/folder_prefetch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "listing/file_facts.h"
#include "platform/failure.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

std::vector<std::string> names(const std::vector<FolderFile>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) {
        out.push_back(f.name);
    }
    return out;
}

// Folders of 0 to 4 files, more of them together than the reader may hold, a file item, a
// folder that is gone and one whose text has changed by the time it is taken.
TEST(FolderPrefetch, GivesEachFolderAsItsOwnListingWouldInOrder) {
    test::TempDir dir;
    std::vector<std::string> items;
    for (int f = 0; f < 12; ++f) {
        const std::string folder = dir.folder("f" + std::to_string(f));
        for (int i = 0; i < f % 5; ++i) {
            dir.file("f" + std::to_string(f) + "/" + std::to_string(i), std::string(i, 'x'));
        }
        items.push_back(folder + kSeparator);
    }
    items.push_back(dir.file("single.txt"));
    items.push_back(dir.str() + "/gone" + kSeparator);
    const std::string changed = items[5];
    items[5] = items[6];

    FolderPrefetch prefetch(true, 3);
    for (const auto& item : items) {
        prefetch.add(item);
    }
    int waits = 0;
    const auto wait = [&] { ++waits; };
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i]);
        const std::string item = i == 5 ? changed : items[i];
        const auto read = prefetch.take(i, item, wait);
        if (i >= 12 || i == 5) {
            EXPECT_FALSE(read.has_value());  // listed by the run itself
            continue;
        }
        ASSERT_TRUE(read.has_value());
        EXPECT_FALSE(read->failure);
        EXPECT_TRUE(read->withStat);
        const std::string folder = item.substr(0, item.size() - 1);
        EXPECT_EQ(names(read->files), GetFolderFiles(folder, "*.*"));
        for (const auto& f : read->files) {
            EXPECT_EQ(SizeFromStat(f.stat), FileSize2(folder + kSeparator + f.name));
        }
    }
    EXPECT_FALSE(prefetch.take(items.size(), "", wait).has_value());
}

// A folder bigger than a piece comes in pieces, whole and in order, and the reader never
// holds more than its share ahead of the run.
TEST(FolderPrefetch, BigFolderComesInPiecesInOrder) {
    test::TempDir dir;
    for (int i = 0; i < 10; ++i) {
        dir.file("big/" + std::to_string(i));
    }
    dir.file("small/a");
    dir.file("other/a");
    const std::vector<std::string> items = {dir.str() + "/big/", dir.str() + "/small/",
                                            dir.str() + "/big/", dir.str() + "/other/"};
    FolderPrefetch prefetch(false, 4, 3);
    for (const auto& item : items) {
        prefetch.add(item);
    }
    std::vector<std::string> taken;
    std::vector<std::size_t> pieces;
    for (bool more = true; more;) {
        const auto piece = prefetch.take(0, items[0], [] {});
        ASSERT_TRUE(piece.has_value());
        EXPECT_FALSE(piece->failure);
        pieces.push_back(piece->files.size());
        const auto got = names(piece->files);
        taken.insert(taken.end(), got.begin(), got.end());
        more = piece->more;
    }
    EXPECT_EQ(taken, GetFolderFiles(dir.str() + "/big", "*.*"));
    EXPECT_EQ(pieces, (std::vector<std::size_t>{3, 3, 3, 1}));
    const auto small = prefetch.take(1, items[1], [] {});
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(names(small->files), std::vector<std::string>{"a"});
    EXPECT_FALSE(small->more);
    // Read for another text: none of its pieces is given, and the next item still comes.
    EXPECT_FALSE(prefetch.take(2, dir.str() + "/elsewhere/", [] {}).has_value());
    const auto other = prefetch.take(3, items[3], [] {});
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(names(other->files), std::vector<std::string>{"a"});
}

TEST(FolderPrefetch, DropsWhatIsTakenOrPassedOver) {
    test::TempDir dir;
    dir.file("a/1");
    dir.file("b/1");
    dir.file("c/1");
    const std::string fileNamedLikeAFolder = dir.file("d") + kSeparator;
    const std::vector<std::string> items = {dir.str() + "/a/", dir.str() + "/b/", dir.str() + "/c/",
                                            fileNamedLikeAFolder};
    FolderPrefetch prefetch(false, 1);
    for (const auto& item : items) {
        prefetch.add(item);
    }
    const auto c = prefetch.take(2, items[2], [] {});
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(names(c->files), std::vector<std::string>{"1"});
    EXPECT_FALSE(c->withStat);
    // Taken already or passed over: the run lists them itself.
    EXPECT_FALSE(prefetch.take(0, items[0], [] {}).has_value());
    EXPECT_FALSE(prefetch.take(3, items[3], [] {}).has_value());
}

}  // namespace
}  // namespace quorvane
