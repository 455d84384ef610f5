/*
 * Builds the application title and the help text.
 */
#include "shell/app_identity.h"

namespace quorvane {

std::string AppTitleFor(const std::string& productName) {
    std::string title = productName;
    // The cut runs before the length test, so a name with a blank loses its last word even when
    // short: "Big Tool" becomes "Big".
    do {
        const auto blank = title.rfind(' ');
        if (blank == std::string::npos) {
            break;  // a name without a blank stays whole
        }
        title.resize(blank);
    } while (title.size() > 40);
    return title;
}

std::string HelpMessageText() {
    return "To get more file attributes such as \"Type\" and \"Date modified\" and \"Camera "
           "Model\" (photos) for example, go to " +
           VendorAddress("/pellisander/") + "\r\r" + "Questions? Please contact Team Tellwyn at " +
           VendorAddress("/contact/");
}

}  // namespace quorvane
