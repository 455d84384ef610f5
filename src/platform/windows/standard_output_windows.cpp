/*
 * Flushes pending output, then puts stdout into binary mode, so newlines go out unchanged.
 */
#include "platform/standard_output.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace quorvane {

void SetStandardOutputBinary() {
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace quorvane
