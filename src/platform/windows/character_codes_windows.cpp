#include <windows.h>

#include <cstdint>

#include "platform/character_codes.h"
#include "platform/windows/windows_path.h"
#include "text/utf8.h"

namespace quorvane {

namespace {

std::vector<int> unicodeCodes(const std::string& name) {
    std::vector<int> codes;
    for (const char32_t code : decodeUtf8(name)) {
        codes.push_back(static_cast<int>(code));
    }
    return codes;
}

// The user's own ANSI code page: the program's code page is UTF-8 by its manifest, but the
// names keep the rule of the code page the user's locale has.
UINT userAnsiCodePage() {
    UINT page = 0;
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT,
                        LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                        reinterpret_cast<LPWSTR>(&page), sizeof page / sizeof(wchar_t)) == 0) {
        return CP_UTF8;
    }
    return page == 0 ? CP_UTF8 : page;
}

}  // namespace

std::vector<int> AnsiCharacterCodes(const std::string& name) {
    static const UINT page = userAnsiCodePage();
    if (page == CP_UTF8) {
        return unicodeCodes(name);
    }
    const std::wstring wide = toWide(name);
    std::vector<int> codes;
    for (std::size_t i = 0; i < wide.size();) {
        // A surrogate pair is one character.
        const int units = (wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size()) ? 2 : 1;
        char bytes[4] = {};
        BOOL usedDefault = FALSE;
        const int n = WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, &wide[i], units, bytes,
                                          sizeof bytes, nullptr, &usedDefault);
        if (n <= 0 || usedDefault) {
            codes.push_back('?');
        } else if (n == 1) {
            codes.push_back(static_cast<unsigned char>(bytes[0]));
        } else {
            codes.push_back(static_cast<std::int16_t>((static_cast<unsigned char>(bytes[0]) << 8) |
                                                      static_cast<unsigned char>(bytes[1])));
        }
        i += static_cast<std::size_t>(units);
    }
    return codes;
}

}  // namespace quorvane
