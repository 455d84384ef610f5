#pragma once

#include <cstdio>

namespace quorvane {

// Whether the stream goes to a terminal, where a person reads it as it comes.
bool IsTerminal(std::FILE* stream);

}  // namespace quorvane
