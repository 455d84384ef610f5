#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane {

// Code points of a UTF-8 text; each byte of an invalid sequence gives U+FFFD.
std::vector<char32_t> decodeUtf8(const std::string& text);
// Length of the valid UTF-8 sequence at byte `i`, with its code point in `cp`; 0 when the
// sequence there is invalid.
int decodeUtf8At(const std::string& text, std::size_t i, char32_t& cp);
// Appends the UTF-8 bytes of one code point.
void appendUtf8(std::string& out, char32_t cp);
// Whether `text` is valid UTF-8.
bool isValidUtf8(const std::string& text);
// The text with every byte of an invalid sequence replaced by U+FFFD.
std::string sanitizeUtf8(const std::string& text);
// Columns the text takes in a spreadsheet cell: wide East Asian characters count twice.
double displayWidth(const std::string& text);

}  // namespace quorvane
