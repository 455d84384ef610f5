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

std::string RepeatsText(const std::string& description, int line, std::int64_t more) {
    return std::to_string(more) +
           " more like this: " + description.substr(0, description.find('\r')) + " (at line " +
           std::to_string(line) + ")";
}

void ErrorTrap::report(const std::string& description) {
    if (once_) {
        const std::uint64_t key =
            std::hash<std::string>{}(description)*1000003u + static_cast<std::uint64_t>(line_);
        const auto [it, first] = seen_.try_emplace(key, -1);
        if (!first) {
            if (it->second < 0) {
                it->second = static_cast<std::int64_t>(repeats_.size());
                repeats_.push_back({line_, description, 0});
            }
            ++repeats_[static_cast<std::size_t>(it->second)].more;
            return;
        }
    }
    ShowErrorReport(reporter_, location_, line_, description);
}

void ShowErrorReport(ErrorReporter& reporter, const std::string& location, int line,
                     const std::string& description) {
    reporter.report(ErrorReportText(description, location, line));
}

}  // namespace quorvane
