#include "shell/sample_files.h"

namespace quorvane {

std::string ScrambleText(const std::string& text, const std::string&, EventPump&) {
    return text;
}
std::string UnscrambleText(const std::string& text, const std::string&, EventPump&) {
    return text;
}
void RecordSampleFiles(SettingsStore&, const std::string&, EventPump&) {}
bool ListHasItem(FolderList&, const std::string&) {
    return false;
}
void LoadSampleFiles(FolderList&, SettingsStore&, Dialogs&, DesktopLauncher&, const std::string&,
                     EventPump&) {}

}  // namespace quorvane
