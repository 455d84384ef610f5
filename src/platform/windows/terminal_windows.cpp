/*
 * Tells whether a C stream writes to a console or other character device.
 */
#include <io.h>

#include "platform/terminal.h"

namespace quorvane {

bool IsTerminal(std::FILE* stream) {
    return _isatty(_fileno(stream)) != 0;
}

}  // namespace quorvane
