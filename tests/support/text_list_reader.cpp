/*
 * Reads a CSV or JSON Lines list back by running a Python helper and parsing its line protocol
 * into one map per row. A ROW line opens a row, and each FIELD line adds one column to the latest
 * row. Text values arrive as hex and are turned back into their exact bytes.
 */
#include "support/text_list_reader.h"

#include <sstream>
#include <stdexcept>

#include "support/xlsx_reader.h"

namespace quorvane::test {

namespace {

// Turns each pair of hex digits into one byte, so "4142" gives "AB". An odd last digit is ignored.
std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

}  // namespace

std::vector<std::map<std::string, ReadField>> ReadTextList(const std::string& path,
                                                           const std::string& format) {
    const auto result =
        RunCommand({QUORVANE_PYTHON, QUORVANE_TEST_TOOLS "/list_dump.py", format, path});
    if (result.exitCode != 0) {
        throw std::runtime_error("reading " + path + " failed: " + result.out);
    }
    std::vector<std::map<std::string, ReadField>> rows;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        if (line == "ROW") {
            rows.emplace_back();
            continue;
        }
        std::istringstream parts(line);
        std::string tag, key, type, value;
        std::getline(parts, tag, '\t');
        std::getline(parts, key, '\t');
        std::getline(parts, type, '\t');
        // The value is the rest of the line, so it may itself hold tabs. A FIELD line before any
        // ROW, or any other tag, throws. A repeated key overwrites the earlier one.
        std::getline(parts, value);
        if (tag != "FIELD" || rows.empty()) {
            throw std::runtime_error("unexpected line from the reader: " + line);
        }
        rows.back()[key] = {type, type == "s" ? fromHex(value) : value};
    }
    return rows;
}

}  // namespace quorvane::test
