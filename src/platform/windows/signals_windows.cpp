/*
 * Installs one handler for SIGINT and SIGTERM, putting SIG_IGN back for a signal that was already
 * ignored; holding signals back does nothing here.
 */
#include <csignal>
#include <initializer_list>

#include "platform/signals.h"

namespace quorvane {

void HandleTerminationSignals(void (*handler)(int)) {
    for (const int signal : {SIGINT, SIGTERM}) {
        if (std::signal(signal, handler) == SIG_IGN) {
            std::signal(signal, SIG_IGN);
        }
    }
}

// The C runtime cannot hold signals back.
TerminationSignalsHeld::TerminationSignalsHeld() : saved_{} {}

TerminationSignalsHeld::~TerminationSignalsHeld() = default;

}  // namespace quorvane
