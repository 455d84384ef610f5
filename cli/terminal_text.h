#pragma once

#include <string>

namespace quorvane {

// Text from the file system as it may reach a terminal: control characters (C0, DEL and
// C1) and bytes that are not UTF-8 are shown as "\xHH", so a name cannot move the cursor,
// retitle or clear the terminal. Every line the command prints goes through here.
std::string TerminalText(const std::string& text);

}  // namespace quorvane
