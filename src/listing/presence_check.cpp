/*
 * Checks that the spreadsheet application can be created, and otherwise shows the user what to
 * check and ends the program. A created object is released at once. Any exception from creating it
 * or from showing the message is swallowed, so the outcome reaches the caller only through the
 * returned flag or endProgram.
 */
#include "listing/presence_check.h"

#include <string>

namespace quorvane {

namespace {

std::string presenceFailureText() {
    return "Error 842001. A normal instance of Excel could not be created.\r\n\r\n"
           "1. Please make sure Excel is installed on this computer.\r\n\r\n"
           "2. Please open Excel normally and make sure a blank spreadsheet opens immediately "
           "without any interrupting window (such as an Excel file recovery window).\r\n\r\n"
           "3. Please make sure that when you double-click on a XLS or XLSX file that Excel "
           "opens normally without any interrupting messages.\r\n\r\n"
           "4. All versions of Excel are supported by this software except for the rare Excel "
           "Starter and Student editions.";
}

}  // namespace

bool CheckSpreadsheetApp(const ObjectFactory& factory, Dialogs& dialogs,
                         const std::function<void(int)>& endProgram) {
    try {
        // Created and released at once: each listing run makes its own.
        if (factory.createSpreadsheet(kSpreadsheetClass)) {
            return true;
        }
    } catch (...) {
    }
    try {
        dialogs.messageBox(presenceFailureText(), mb::kOkOnly, "");
    } catch (...) {
    }
    // Ends with code 1; the false below is returned only if endProgram comes back.
    endProgram(1);
    return false;
}

}  // namespace quorvane
