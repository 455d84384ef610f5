#include "listing/error_report.h"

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

void ShowErrorReport(ErrorReporter& reporter, const std::string& location, int line,
                     const std::string& description) {
    reporter.report(ErrorReportText(description, location, line));
}

}  // namespace quorvane
