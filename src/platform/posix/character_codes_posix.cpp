#include "platform/character_codes.h"
#include "text/utf8.h"

namespace quorvane {

// The code page is UTF-8: each character's code is its code point.
std::vector<int> AnsiCharacterCodes(const std::string& name) {
    std::vector<int> codes;
    for (const char32_t code : decodeUtf8(name)) {
        codes.push_back(static_cast<int>(code));
    }
    return codes;
}

}  // namespace quorvane
