/*
 * Checks FileRow's folder and name cells over rooted, nested and bare paths, each turned into
 * native form before the row is built.
 */
#include "listing/file_row.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"
#include "support/portable.h"

namespace quorvane {
namespace {

// The folder cell: without the separator before the name, except where that is the root's.
TEST(FileRow, FolderKeepsTheSeparatorOfARootOnly) {
    struct Case {
        std::string path, folder;
    };
    // Drive and share roots keep their trailing separator only where the native separator is a
    // backslash; elsewhere "C:" and "//server/share" are treated as plain folders.
    const bool windows = kSeparator == '\\';
    const Case cases[] = {
        {"/a.txt", "/"},
        {"/data/a.txt", "/data"},
        {"/data/sub/a.txt", "/data/sub"},
        {"a.txt", ""},
        {"C:/a.txt", windows ? "C:/" : "C:"},
        {"C:/data/a.txt", "C:/data"},
        {"//server/share/a.txt", windows ? "//server/share/" : "//server/share"},
        {"//server/share/data/a.txt", "//server/share/data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FileRow row;
        row.path = test::NativePath(c.path);
        const auto separator = row.path.rfind(kSeparator);
        // Set the way a row's name start is: one past the last separator, or 0 when there is none,
        // so "/data/a.txt" gives 6.
        row.nameStart = separator == std::string::npos ? 0 : separator + 1;
        EXPECT_EQ(row.folder(), test::NativePath(c.folder));
        EXPECT_EQ(row.name(), "a.txt");
    }
}

}  // namespace
}  // namespace quorvane
