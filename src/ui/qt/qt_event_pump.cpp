/*
 * Pumps Qt events at most once per interval; the first call always pumps, because the timer starts
 * out invalid.
 */
#include "ui/qt/qt_event_pump.h"

#include <QCoreApplication>

namespace quorvane {

void QtEventPump::processEvents() {
    if (sinceLast_.isValid() && sinceLast_.elapsed() < intervalMs_) {
        return;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    sinceLast_.start();
}

}  // namespace quorvane
