#pragma once

#include <functional>

#include "listing/error_report.h"
#include "listing/object_factory.h"
#include "ui/controls.h"
#include "ui/dialogs.h"

namespace quorvane {

inline constexpr const char* kListingRunLocation = "in Quorvane2021/08/31.Form1.PushButton1_Click ";

// What a listing run works with: the window's controls and the outside world.
struct ListingRunPorts {
    FolderList& list;
    LayoutChoice& layout;
    ProgressDisplay& progress;
    PointerControl& pointer;
    EventPump& events;
    Dialogs& dialogs;
    ErrorReporter& reporter;
    const ObjectFactory& factory;
    // The command line never says "Done." for a workbook that could not be written.
    bool doneNeedsWorkbook = false;
    // Told when the run is over and its progress is back at 0, before the caption is reset,
    // so that a front end can take down a progress display of its own.
    std::function<void()> ended = {};
};

// Writes one row per file of every folder in the list (one row for an item that is not a
// folder) into a new workbook, and shows it. Every failure is reported and the run goes on.
void RunListing(ListingRunPorts ports);

}  // namespace quorvane
