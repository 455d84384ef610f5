#pragma once

#include <string>

namespace quorvane {

// Message box styles and answers, with their classic numbers.
namespace mb {
inline constexpr int kOkOnly = 0;
inline constexpr int kYesNo = 4;
inline constexpr int kExclamation = 48;
inline constexpr int kOk = 1;
inline constexpr int kYes = 6;
inline constexpr int kNo = 7;
}  // namespace mb

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // Shows a modal message box; an empty title means the application title. Returns the
    // answer (mb::kOk, mb::kYes, mb::kNo).
    virtual int messageBox(const std::string& text, int style, const std::string& title) = 0;
    // Lets the user pick a folder, starting on `startFolder` when it exists. Returns the
    // chosen path without a final separator (except at the root), or "" on cancel.
    virtual std::string browseForFolder(const std::string& caption,
                                        const std::string& startFolder) = 0;
    // The title of message boxes that have none of their own.
    virtual void setApplicationTitle(const std::string&) {}
};

}  // namespace quorvane
