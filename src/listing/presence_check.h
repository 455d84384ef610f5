#pragma once

#include <functional>

#include "listing/object_factory.h"
#include "ui/dialogs.h"

namespace quorvane {

// Whether a spreadsheet application can be created now. When it cannot, shows the
// four-point message and ends the program through `endProgram`; returns false if that
// returns (as it does in tests). Nothing here reaches an error report.
bool CheckSpreadsheetApp(const ObjectFactory& factory, Dialogs& dialogs,
                         const std::function<void(int)>& endProgram);

}  // namespace quorvane
