#pragma once

#include <map>
#include <string>
#include <vector>

namespace quorvane::test {

// A field of a text list as Python's csv or json module reads it back.
struct ReadField {
    std::string type;   // "s" text, "n" integer, "t" time, "" empty or null
    std::string value;  // text: its bytes with the list's escapes undone; integer and time
                        // (seconds since 1970, read with its offset) in digits
};

// Reads a CSV ("csv") or JSON Lines ("jsonl") list; one map per row, from column name to
// field, in the list's order. Throws with the reader's message when it fails.
std::vector<std::map<std::string, ReadField>> ReadTextList(const std::string& path,
                                                           const std::string& format);

}  // namespace quorvane::test
