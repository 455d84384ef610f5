/*
 * Asks isatty about the stream's descriptor; any answer but 1 means no terminal.
 */
#include <unistd.h>

#include "platform/terminal.h"

namespace quorvane {

bool IsTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) == 1;
}

}  // namespace quorvane
