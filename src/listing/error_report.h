#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvane {

inline constexpr const char* kSupportAddress = "support@tellwyn.example";
inline constexpr const char* kErrorReportTitle = "Application Error";

// Where error reports go: a modal box in the window, standard error on the command line.
class ErrorReporter {
  public:
    virtual ~ErrorReporter() = default;
    // `text` is the whole message as ErrorReportText builds it.
    virtual void report(const std::string& text) = 0;
    // At the end of a run: a failure reported once came `more` times again. Front ends that
    // have nowhere to show it leave it out.
    virtual void reportRepeats(const std::string& description, int line, std::int64_t more) {
        (void)description, (void)line, (void)more;
    }
};

// Description, CR LF, location, "at line ", the number, CR CR and the request to e-mail a
// screenshot to support.
std::string ErrorReportText(const std::string& description, const std::string& location, int line);

// "N more like this: " the description's first line, " (at line L)": what became of a failure
// that was reported once and came `more` times again.
std::string RepeatsText(const std::string& description, int line, std::int64_t more);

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

    // From now on a failure that repeats at the same line with the same description is
    // reported once and then only counted: one fault must not flood the user.
    void reportRepeatsOnce() { once_ = true; }

    struct Repeat {
        int line;
        std::string description;
        std::int64_t more;
    };
    // The failures that came again, in the order of their first report.
    std::vector<Repeat> repeats() const;

  private:
    void report(const std::string& description);

    ErrorReporter& reporter_;
    std::string location_;
    int line_ = 0;
    bool once_ = false;
    // Per failure seen: the number of its first report. Keyed by a hash, so a long run keeps
    // no text of the failures that never repeat.
    std::unordered_map<std::uint64_t, std::int64_t> seen_;
    // The failures that came again, by the number of their first report.
    std::map<std::int64_t, Repeat> repeats_;
};

}  // namespace quorvane
