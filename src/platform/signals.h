#pragma once

namespace quorvane {

// Has SIGINT, SIGTERM and, where there is one, SIGHUP run `handler`; a signal that was
// ignored when the program started stays ignored.
void HandleTerminationSignals(void (*handler)(int));

// Holds those signals back while alive, where the system can, so that what is done in
// between is not cut in half by them.
class TerminationSignalsHeld {
  public:
    TerminationSignalsHeld();
    ~TerminationSignalsHeld();
    TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
    TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

  private:
    alignas(8) unsigned char saved_[256];
};

}  // namespace quorvane
