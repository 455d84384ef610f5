#include "listing/error_report.h"

namespace quorvane {

std::string ErrorReportText(const std::string& description, const std::string& location,
                            int line) {
    return description + "\r\n" + location + "at line " + std::to_string(line) + "\r\r" +
           "Please email screenshot of this message to " + kSupportAddress;
}

void ShowErrorReport(ErrorReporter& reporter, const std::string& location, int line,
                     const std::string& description) {
    reporter.report(ErrorReportText(description, location, line));
}

}  // namespace quorvane
