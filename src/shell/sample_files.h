#pragma once

#include <string>

#include "ui/controls.h"
#include "ui/desktop_launcher.h"
#include "ui/dialogs.h"
#include "ui/settings_store.h"

namespace quorvane {

inline constexpr const char* kSampleKey = "marigold";

// Adds `key`'s codes to the text's bytes (mod 255, from 1), one pending-event pass a byte.
std::string ScrambleText(const std::string& text, const std::string& key, EventPump& events);
std::string UnscrambleText(const std::string& text, const std::string& key, EventPump& events);

// Records the paths of the files in the program folder's "Samples", scrambled, as "Snapshot".
void RecordSampleFiles(SettingsStore& settings, const std::string& programFolder,
                       EventPump& events);

// True when an item of the list has exactly `text`.
bool ListHasItem(FolderList& list, const std::string& text);

// Appends the recorded sample files that exist and are not listed yet, then offers to open
// the Samples folder.
void LoadSampleFiles(FolderList& list, SettingsStore& settings, Dialogs& dialogs,
                     DesktopLauncher& launcher, const std::string& programFolder,
                     EventPump& events);

}  // namespace quorvane
