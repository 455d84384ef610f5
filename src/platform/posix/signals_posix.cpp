/*
 * Installs a handler for interrupt, terminate and hang-up, and holds those same signals for as
 * long as a TerminationSignalsHeld exists.
 */
#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <initializer_list>

#include "platform/signals.h"

namespace quorvane {

void HandleTerminationSignals(void (*handler)(int)) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the program was started with ignored is put back to ignored.
        if (std::signal(signal, handler) == SIG_IGN) {
            std::signal(signal, SIG_IGN);
        }
    }
}

TerminationSignalsHeld::TerminationSignalsHeld() {
    static_assert(sizeof(sigset_t) <= sizeof saved_);
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    // The previous mask is saved in saved_, which the assertion checks is large enough, and the
    // destructor restores it, so held signals are delivered when the scope ends.
    pthread_sigmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(saved_));
}

TerminationSignalsHeld::~TerminationSignalsHeld() {
    pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr);
}

}  // namespace quorvane
