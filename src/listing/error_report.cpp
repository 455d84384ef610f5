/*
 * Builds the text of error messages and, through ErrorTrap, shows reports to a reporter. When
 * `once_` is set, only the first report of each text-and-line pair is shown, and later ones are
 * counted for a summary.
 */
#include "listing/error_report.h"

#include <functional>

namespace quorvane {

std::string ErrorReportText(const std::string& description, const std::string& location, int line) {
    std::string text = description;
    text += "\r\n";
    text += location;
    text += "at line ";
    text += std::to_string(line);
    text += "\r\r";
    text += "Please email screenshot of this message to ";
    text += kSupportAddress;
    return text;
}

// Only the description's first line, up to its first '\r', is kept. For example, more = 3 gives "3
// more like this: <first line> (at line N)".
std::string RepeatsText(const std::string& description, int line, std::int64_t more) {
    return std::to_string(more) +
           " more like this: " + description.substr(0, description.find('\r')) + " (at line " +
           std::to_string(line) + ")";
}

void ErrorTrap::report(const std::string& description) {
    if (once_) {
        // A report is keyed by the hash of its text combined with the current line, so the same
        // text at two lines counts as two.
        const std::uint64_t key =
            std::hash<std::string>{}(description)*1000003u + static_cast<std::uint64_t>(line_);
        // The size before insertion numbers the first sightings in order: the third distinct
        // report gets 2.
        const auto [it, first] = seen_.try_emplace(key, static_cast<std::int64_t>(seen_.size()));
        if (!first) {
            // The first repeat creates the entry with `more` at 0, and the increment makes it 1.
            ++repeats_.try_emplace(it->second, Repeat{line_, description, 0}).first->second.more;
            return;
        }
    }
    ShowErrorReport(reporter_, location_, line_, description);
}

std::vector<ErrorTrap::Repeat> ErrorTrap::repeats() const {
    std::vector<Repeat> ordered;
    ordered.reserve(repeats_.size());
    // Entries come in the order of `repeats_`, which is keyed by the number of the report each one
    // repeats.
    for (const auto& [firstReport, repeat] : repeats_) {
        ordered.push_back(repeat);
    }
    return ordered;
}

void ShowErrorReport(ErrorReporter& reporter, const std::string& location, int line,
                     const std::string& description) {
    reporter.report(ErrorReportText(description, location, line));
}

}  // namespace quorvane
