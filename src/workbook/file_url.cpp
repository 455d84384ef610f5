#include "workbook/file_url.h"

#include "text/utf8.h"

namespace quorvane {

std::string FileUrl(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
#ifdef _WIN32
    // C:\Data\a.txt becomes file:///C:/Data/a.txt; \\server\share\a.txt becomes
    // file://server/share/a.txt.
    std::string p = path;
    for (char& c : p) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (p.rfind("//", 0) == 0) {
        p.erase(0, 2);
    } else {
        url += '/';
    }
#else
    const std::string& p = path;
#endif
    for (std::size_t i = 0; i < p.size();) {
        const auto c = static_cast<unsigned char>(p[i]);
        char32_t cp = 0;
        // Characters beyond ASCII stay as they are, so a link to a long path of CJK names
        // keeps within the length a link may have; C1 controls and the two code points XML
        // cannot hold are encoded, as is every byte of an invalid sequence.
        const int length = c < 0x80 ? 1 : decodeUtf8At(p, i, cp);
        if (length > 1 && cp >= 0xA0 && cp != 0xFFFE && cp != 0xFFFF) {
            url.append(p, i, static_cast<std::size_t>(length));
            i += static_cast<std::size_t>(length);
            continue;
        }
        const std::size_t end = i + static_cast<std::size_t>(length > 1 ? length : 1);
        for (; i < end; ++i) {
            const auto b = static_cast<unsigned char>(p[i]);
            const bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                              (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' ||
                              b == '~' || b == '/'
#ifdef _WIN32
                              || b == ':'
#endif
                ;
            if (keep) {
                url += static_cast<char>(b);
            } else {
                url += '%';
                url += kHex[b >> 4];
                url += kHex[b & 0x0F];
            }
        }
    }
    return url;
}

}  // namespace quorvane
