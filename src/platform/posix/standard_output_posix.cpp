#include "platform/standard_output.h"

#include <unistd.h>

namespace quorvane {

bool StandardOutputIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

void SetStandardOutputBinary() {}

}  // namespace quorvane
