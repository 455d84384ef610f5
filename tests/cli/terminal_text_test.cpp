/*
 * Checks that TerminalText turns control characters into \xNN escapes of their bytes: those below
 * space, DEL, and the C1 range whether it comes UTF-8 encoded or as a bare byte. Printable ASCII,
 * valid multibyte UTF-8 and a backslash pass through unchanged.
 */
#include "terminal_text.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(TerminalText, ControlCharactersAndBrokenBytesAreEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain /home/ann/Docs", "plain /home/ann/Docs"},
        {"evil\x1b]0;PWNED\a\x1b[2J", "evil\\x1b]0;PWNED\\x07\\x1b[2J"},
        {"tab\tnew\nline\rdel\x7f", "tab\\x09new\\x0aline\\x0ddel\\x7f"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"csi\xc2\x9b"
         "2J",
         "csi\\xc2\\x9b2J"},      // C1 control, as UTF-8
        {"raw\x9b", "raw\\x9b"},  // C1 control as a bare byte
        {"\xc3\xa4\xe6\x96\x87 \xf0\x9f\x98\x80", "\xc3\xa4\xe6\x96\x87 \xf0\x9f\x98\x80"},
        {"back\\slash", "back\\slash"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(TerminalText(text), shown);
    }
}

}  // namespace
}  // namespace quorvane
