#include "folders/normalize_folder_path.h"

#include <cstddef>

namespace quorvane {

namespace {

// One left-to-right pass over non-overlapping pairs: three in a row become two.
std::string halvePairs(const std::string& text, std::size_t from) {
    std::string out;
    out.reserve(text.size() - from);
    for (std::size_t i = from; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            ++i;
        }
    }
    return out;
}

std::string collapseRuns(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c != '/' || out.empty() || out.back() != '/') {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string NormalizeFolderPath(const std::string& path, PathStyle style) {
    if (style == PathStyle::Posix) {
        return collapseRuns(path);
    }
    if (path.empty() || path[0] != '\\') {
        return halvePairs(path, 0);
    }
    // However many separators open it, a network path keeps exactly two.
    std::size_t start = path.find_first_not_of('\\', 1);
    if (start == std::string::npos) {
        start = path.size();
    }
    return "\\\\" + halvePairs(path, start);
}

}  // namespace quorvane
