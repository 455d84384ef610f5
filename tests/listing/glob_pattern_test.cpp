#include "listing/glob_pattern.h"

#include <gtest/gtest.h>

#include "platform/paths.h"

namespace quorvane {
namespace {

TEST(GlobPattern, MatchesAsTheShellDoesWithinNamesAndAcrossFolders) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        {"*.txt", "a.txt", true},
        {"*.txt", "a.txt.bak", false},
        {"*.txt", ".txt", true},
        {"*.txt", "docs/a.txt", false},  // "*" stays within a name
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "a/c", false},
        {"[ab]*", "b.log", true},
        {"[!ab]*", "b.log", false},
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[]]", "]", true},
        {"[*]", "*", true},
        {"[*]", "a", false},
        {"docs/*", "docs/a.txt", true},
        {"docs/*", "docs/sub/a.txt", false},
        {"docs/**", "docs/sub/a.txt", true},
        {"**/a.txt", "a.txt", true},
        {"**/a.txt", "x/y/a.txt", true},
        {"**/a.txt", "xa.txt", false},
        {"src/**/test", "src/test", true},
        {"src/**/test", "src/a/b/test", true},
        {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"", "", true},
        {"", "a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
        EXPECT_EQ(GlobPattern(c.pattern).matches(c.text), c.matches);
    }
    EXPECT_TRUE(GlobPattern("docs/*").forPath());
    EXPECT_FALSE(GlobPattern("*.txt").forPath());
    // The system's own separator separates as "/" does; Windows names ignore case.
    std::string native = "docs/a.txt";
    native[4] = kSeparator;
    EXPECT_TRUE(GlobPattern("docs/*.txt").matches(native));
    EXPECT_EQ(GlobPattern("*.TXT").matches("a.txt"), kSeparator == '\\');
}

}  // namespace
}  // namespace quorvane
