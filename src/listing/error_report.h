#pragma once

#include <exception>
#include <string>
#include <utility>

namespace quorvane {

inline constexpr const char* kSupportAddress = "support@tellwyn.example";
inline constexpr const char* kErrorReportTitle = "Application Error";

// Where error reports go: a modal box in the window, standard error on the command line.
class ErrorReporter {
  public:
    virtual ~ErrorReporter() = default;
    // `text` is the whole message as ErrorReportText builds it.
    virtual void report(const std::string& text) = 0;
};

// Description, CR LF, location, "at line ", the number, CR CR and the request to e-mail a
// screenshot to support.
std::string ErrorReportText(const std::string& description, const std::string& location, int line);

void ShowErrorReport(ErrorReporter& reporter, const std::string& location, int line,
                     const std::string& description);

// The trap a command procedure arms first: a failing statement is reported with the
// procedure's location and the statement's line, and the procedure goes on with the next
// statement. A failing test counts as passed, so the body it guards runs.
class ErrorTrap {
  public:
    ErrorTrap(ErrorReporter& reporter, std::string location)
        : reporter_(reporter), location_(std::move(location)) {}

    // Runs one statement; false when it failed (and was reported).
    template <typename Statement>
    bool run(int line, Statement&& statement) {
        line_ = line;
        try {
            std::forward<Statement>(statement)();
            return true;
        } catch (const std::exception& e) {
            report(e.what());
        } catch (...) {
            report("Unknown error");
        }
        return false;
    }

    // Evaluates a condition; a failure is reported and counts as true.
    template <typename Condition>
    bool test(int line, Condition&& condition) {
        line_ = line;
        try {
            return std::forward<Condition>(condition)();
        } catch (const std::exception& e) {
            report(e.what());
        } catch (...) {
            report("Unknown error");
        }
        return true;
    }

    int line() const { return line_; }
    const std::string& location() const { return location_; }

  private:
    void report(const std::string& description) {
        ShowErrorReport(reporter_, location_, line_, description);
    }

    ErrorReporter& reporter_;
    std::string location_;
    int line_ = 0;
};

}  // namespace quorvane
