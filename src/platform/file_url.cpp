#include "platform/file_url.h"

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
    // A UNC path "//server/share" gives its server as the URL's host; a drive path gets an empty
    // host and three slashes.
    if (p.rfind("//", 0) == 0) {
        p.erase(0, 2);
    } else {
        url += '/';
    }
#else
    const std::string& p = path;
#endif
    // Read as unsigned so that bytes above 0x7F encode as two hex digits: byte 0xC3 becomes "%C3"
    // and a space becomes "%20".
    for (unsigned char c : p) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                          c == '/'
#ifdef _WIN32
                          || c == ':'
#endif
            ;
        if (keep) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 0x0F];
        }
    }
    return url;
}

}  // namespace quorvane
