/*
 * Checks GlobPattern's shell-style matching. "*" and "?" stay within one name, "**" crosses
 * folders, and brackets hold sets, ranges and negation. A slash at either end only sets forPath or
 * foldersOnly. An unclosed "[" is taken literally, while empty names, empty brackets and reversed
 * ranges make the constructor throw std::invalid_argument.
 */
#include "listing/glob_pattern.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/paths.h"

namespace quorvane {
namespace {

TEST(GlobPattern, MatchesAsTheShellDoesWithinNamesAndAcrossFolders) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    // "*a*a*a*a*a*b" against a long run of "a" can only be false, since the text has no "b",
    // however the five stars are spread over it.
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
        // Each case builds a fresh pattern, so a match never depends on an earlier case.
        EXPECT_EQ(GlobPattern(c.pattern).matches(c.text), c.matches);
    }
    // Only a pattern with a separator inside it is matched against the whole relative path;
    // "*.txt" is matched against a name alone.
    EXPECT_TRUE(GlobPattern("docs/*").forPath());
    EXPECT_FALSE(GlobPattern("*.txt").forPath());
    // The system's own separator separates as "/" does; Windows names ignore case.
    std::string native = "docs/a.txt";
    native[4] = kSeparator;
    EXPECT_TRUE(GlobPattern("docs/*.txt").matches(native));
    // Case is ignored only where the separator is a backslash, so this expects true there and
    // false elsewhere.
    EXPECT_EQ(GlobPattern("*.TXT").matches("a.txt"), kSeparator == '\\');
}

// As in .gitignore: "/" in front ties the pattern to the listed folder, "/" at the end
// keeps it to folders; neither is matched itself.
TEST(GlobPattern, SlashAtEitherEndIsNoPartOfTheName) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches, forPath, foldersOnly;
    };
    const Case cases[] = {
        {"/docs", "docs", true, true, false},        {"/docs", "a/docs", false, true, false},
        {"docs/", "docs", true, false, true},        {"/docs/", "docs", true, true, true},
        {"src/docs/", "src/docs", true, true, true}, {"**/", "any", true, false, true},
        {"/*.txt", "a.txt", true, true, false},      {"/*.txt", "d/a.txt", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
        const GlobPattern pattern(c.pattern);
        EXPECT_EQ(pattern.matches(c.text), c.matches);
        EXPECT_EQ(pattern.forPath(), c.forPath);
        EXPECT_EQ(pattern.foldersOnly(), c.foldersOnly);
    }
    // A "[" that no "]" closes is itself, as before.
    EXPECT_TRUE(GlobPattern("a[b").matches("a[b"));
    // With "!" read as negation, no "]" is left to close the set, so the whole pattern is literal
    // text.
    EXPECT_TRUE(GlobPattern("[!]").matches("[!]"));
    // A lone, doubled or trailing-doubled "/" leaves an empty name, "[]" is an empty set, and
    // "[z-a]" and "[ac-b]" each hold a range whose end sorts before its start.
    for (const char* never : {"/", "//", "a//b", "/a/b//", "[]", "x[]", "[z-a]", "[ac-b]"}) {
        SCOPED_TRACE(never);
        EXPECT_THROW(GlobPattern{never}, std::invalid_argument);
    }
}

}  // namespace
}  // namespace quorvane
