/*
 * Keeps the main window's design as one fixed table: each entry gives a control's name, kind,
 * caption, rectangle in twips and tab index, and Form1::buildControls creates, places and
 * tab-chains the widgets from it.
 */
#include "presentation/window_layout.h"

namespace quorvane {

const std::vector<ControlLayout>& MainWindowLayout() {
    // Built once on the first call and kept for the program's life. Frame1 must come before the
    // Option entries, because each option is created inside the frame; tab indexes need not follow
    // table order. Example: (120, 120, 7800, 2535) becomes 8, 8, 520, 169 pixels.
    static const std::vector<ControlLayout> layout = {
        {"ListView1", ControlKind::List, "", QRect(120, 120, 7800, 2535), 0},
        {"PushButton3", ControlKind::Button, "Add Folder and Subfolders",
         QRect(120, 2750, 3840, 405), 7},
        {"PushButton5", ControlKind::Button, "Clear List", QRect(4080, 2745, 3840, 405), 8},
        {"PushButton4", ControlKind::Button, "Help", QRect(120, 3255, 3840, 405), 11},
        {"PushButton2", ControlKind::Button, "Load Sample/Example Files",
         QRect(4080, 3255, 3840, 405), 10},
        {"Frame1", ControlKind::Frame, "Excel Output Options", QRect(120, 3720, 7800, 1935), 1},
        {"Option1", ControlKind::Option, "Full file path in first cell", QRect(240, 300, 3255, 255),
         2},
        {"Option3", ControlKind::Option, "Full file path in first cell with clickable link to file",
         QRect(240, 650, 4935, 255), 4},
        {"Option4", ControlKind::Option,
         "Drive and folder in first cell, filename in second cell, file size in third cell, "
         "time/date in fourth cell",
         QRect(240, 990, 7275, 435), 5},
        {"Option2", ControlKind::Option, "Drive and folder in first cell, filename in second cell",
         QRect(240, 1540, 4695, 255), 3},
        {"PushButton1", ControlKind::Button, "Start Creating List", QRect(120, 5790, 7800, 405), 9},
        {"ProgressBar1", ControlKind::Progress, "Progress Bar", QRect(120, 6310, 7800, 405), 6},
    };
    return layout;
}

}  // namespace quorvane
