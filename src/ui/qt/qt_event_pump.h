#pragma once

#include <QElapsedTimer>

#include "ui/controls.h"

namespace quorvane {

// Lets pending window events run. Long loops call it per file or folder; a pass over the
// event loop costs more than a file, so it runs at most every few milliseconds.
class QtEventPump : public EventPump {
  public:
    explicit QtEventPump(int intervalMs = 8) : intervalMs_(intervalMs) {}
    void processEvents() override;

  private:
    int intervalMs_;
    QElapsedTimer sinceLast_;
};

}  // namespace quorvane
