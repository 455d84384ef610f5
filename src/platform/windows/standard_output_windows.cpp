#include "platform/standard_output.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace quorvane {

bool StandardOutputIsTerminal() {
    return _isatty(_fileno(stdout)) != 0;
}

void SetStandardOutputBinary() {
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace quorvane
