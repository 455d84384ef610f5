#pragma once

#include <string>
#include <vector>

namespace quorvane {

// The code of each character of a name in the system's ANSI code page, as a signed 16-bit
// number: a character the code page lacks is 63 ("?"), one it writes with two bytes is
// negative. Where the code page is UTF-8 (always on Linux) the code is the Unicode code
// point.
std::vector<int> AnsiCharacterCodes(const std::string& name);

}  // namespace quorvane
