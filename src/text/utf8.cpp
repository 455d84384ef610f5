/*
 * Decodes and encodes UTF-8 one code point at a time, with decodeUtf8At as the single validator
 * the other functions share. Decoding, validation, sanitizing and width measurement all advance by
 * the length it returns, or by one byte when it returns 0, so each byte of a bad sequence is
 * handled on its own.
 */
#include "text/utf8.h"

namespace quorvane {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

int decodeUtf8At(const std::string& text, std::size_t i, char32_t& cp) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    int length = 0;
    char32_t min = 0;
    // Leads C0 and C1 could only encode code points below 0x80, so they are refused outright. F4
    // is the last lead byte that can reach 0x10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, so nothing is read past the end.
    if (i + length > text.size()) {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        const unsigned char c = byte(i + k);
        if ((c & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // min rejects overlong forms: E0 80 80 decodes to 0, which is below 0x800. Surrogates and
    // values above 0x10FFFF are not code points.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return length;
}

namespace {

bool isWide(char32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) ||
           (cp >= 0x20000 && cp <= 0x3FFFD);
}

}  // namespace

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::vector<char32_t> decodeUtf8(const std::string& text) {
    std::vector<char32_t> out;
    // There are never more code points than bytes, so this reserve is always enough.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const int length = decodeUtf8At(text, i, cp);
        out.push_back(length ? cp : kReplacement);
        i += length ? length : 1;
    }
    return out;
}

bool isValidUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const int length = decodeUtf8At(text, i, cp);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string sanitizeUtf8(const std::string& text) {
    // Valid text is returned as it is, which skips decoding and re-encoding in the common case.
    if (isValidUtf8(text)) {
        return text;
    }
    std::string out;
    out.reserve(text.size() + 8);
    for (char32_t cp : decodeUtf8(text)) {
        appendUtf8(out, cp);
    }
    return out;
}

double displayWidth(const std::string& text) {
    double width = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const int length = decodeUtf8At(text, i, cp);
        // An invalid byte counts as one column, the same as the single U+FFFD that sanitizeUtf8
        // would put in its place.
        width += (length && isWide(cp)) ? 2.0 : 1.0;
        i += length ? length : 1;
    }
    return width;
}

}  // namespace quorvane
