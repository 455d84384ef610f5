/*
 * Copies the text, decoding one UTF-8 sequence at a time: each printable character passes through
 * unchanged, while each control character and each undecodable byte is written as lowercase "\xHH"
 * escapes, one per byte.
 */
#include "terminal_text.h"

#include "text/utf8.h"

namespace quorvane {

std::string TerminalText(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const int length = decodeUtf8At(text, i, cp);
        const bool control = length == 0 || cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
        // A length of 0 means the byte could not be decoded, so that single byte is escaped and
        // decoding resumes at the next byte.
        const std::size_t size = length == 0 ? 1 : static_cast<std::size_t>(length);
        if (!control) {
            shown.append(text, i, size);
        } else {
            for (std::size_t k = i; k < i + size; ++k) {
                const auto byte = static_cast<unsigned char>(text[k]);
                shown += "\\x";
                shown += kHex[byte >> 4];
                shown += kHex[byte & 0x0F];
            }
        }
        i += size;
    }
    return shown;
}

}  // namespace quorvane
