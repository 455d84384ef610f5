#pragma once

namespace quorvane {

// Whether standard output is a terminal (a console on Windows).
bool StandardOutputIsTerminal();

// Standard output passes bytes as they are: Windows adds no "\r" before each "\n" then.
void SetStandardOutputBinary();

}  // namespace quorvane
