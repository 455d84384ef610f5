/*
 * Checks that NormalizeFolderPath collapses doubled separators by the rules of each path style.
 * Under Posix every run of '/' becomes one, and a backslash is an ordinary character. Under
 * Windows only backslash runs change, and '/' is left alone. The table fixes each case's exact
 * output, including share prefixes, a lone backslash and the empty path, which stays empty under
 * both styles.
 */
#include "folders/normalize_folder_path.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(NormalizeFolderPath, CollapsesDoubledSeparators) {
    struct Case {
        PathStyle style;
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {PathStyle::Windows, R"(C:\\)", R"(C:\)"},
        {PathStyle::Windows, R"(C:\\Windows\)", R"(C:\Windows\)"},
        {PathStyle::Windows, R"(C:\Data\)", R"(C:\Data\)"},
        {PathStyle::Windows, R"(C:\a\\\b\\\\c\)", R"(C:\a\\b\\c\)"},
        {PathStyle::Windows, R"(\\server\share\)", R"(\\server\share\)"},
        {PathStyle::Windows, R"(\\\server\\share\)", R"(\\server\share\)"},
        {PathStyle::Windows, R"(\\\\\x\\\y)", R"(\\x\\y)"},
        {PathStyle::Windows, R"(\)", R"(\\)"},
        {PathStyle::Windows, R"(\\\)", R"(\\)"},
        {PathStyle::Windows, "", ""},
        {PathStyle::Windows, "/data//x/", "/data//x/"},
        {PathStyle::Posix, "//", "/"},
        {PathStyle::Posix, "/", "/"},
        {PathStyle::Posix, "/data//x/", "/data/x/"},
        {PathStyle::Posix, "///data///x//", "/data/x/"},
        {PathStyle::Posix, R"(/a\\b/)", R"(/a\\b/)"},
        {PathStyle::Posix, "", ""},
    };
    for (const auto& c : cases) {
        // The message names the style, because the same input, such as "/data//x/", expects
        // different results under the two styles.
        EXPECT_EQ(NormalizeFolderPath(c.path, c.style), c.expected)
            << (c.style == PathStyle::Windows ? "Windows " : "Posix ") << c.path;
    }
}

}  // namespace
}  // namespace quorvane
