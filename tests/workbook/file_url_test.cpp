#include "workbook/file_url.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// A name in a folder, and how it must appear at the end of its link.
TEST(FileUrl, EncodesWhatAReaderWouldTakeForSomethingElse) {
    struct Case {
        std::string name, encoded;
    };
    const Case cases[] = {
        {"a-z_0.9~.txt", "a-z_0.9~.txt"},
        {"a b.txt", "a%20b.txt"},
        {"100%.txt", "100%25.txt"},
        {"hash#1?.txt", "hash%231%3F.txt"},
        {"+;&=,@'!$()*[]", "%2B%3B%26%3D%2C%40%27%21%24%28%29%2A%5B%5D"},
        {"\"<>^`{|}", "%22%3C%3E%5E%60%7B%7C%7D"},
        {"tab\tnew\nline\x01\x7F", "tab%09new%0Aline%01%7F"},
        {"bad\xFF.txt", "bad%FF.txt"},
        {"cut\xE2\x82", "cut%E2%82"},
        {"\xC0\xAF\xED\xA0\x80", "%C0%AF%ED%A0%80"},             // overlong "/", surrogate
        {"c1\xC2\x80\xC2\x85\xC2\x9F", "c1%C2%80%C2%85%C2%9F"},  // U+0080, U+0085, U+009F
        {"\xEF\xBF\xBE\xEF\xBF\xBF", "%EF%BF%BE%EF%BF%BF"},      // U+FFFE, U+FFFF
        {"nbsp\xC2\xA0\xC3\xA4", "nbsp\xC2\xA0\xC3\xA4"},        // U+00A0, a umlaut
        {"\xE6\x96\x87\xE4\xB8\xAD\xEF\xBF\xBD\xF0\x9F\x98\x80",
         "\xE6\x96\x87\xE4\xB8\xAD\xEF\xBF\xBD\xF0\x9F\x98\x80"},  // CJK, U+FFFD, an emoji
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef _WIN32
        EXPECT_EQ(FileUrl("C:\\Data\\" + c.name), "file:///C:/Data/" + c.encoded);
#else
        EXPECT_EQ(FileUrl("/data/" + c.name), "file:///data/" + c.encoded);
#endif
    }
#ifdef _WIN32
    EXPECT_EQ(FileUrl("\\\\server\\share\\a b.txt"), "file://server/share/a%20b.txt");
#else
    // Where they are no separators.
    EXPECT_EQ(FileUrl("/data/C:\\x"), "file:///data/C%3A%5Cx");
#endif
}

}  // namespace
}  // namespace quorvane
