#pragma once

#include <QRect>
#include <QString>
#include <vector>

namespace quorvane {

// 1440 twips to the inch: 15 to a pixel at 96 dots per inch.
constexpr int twips(int value) {
    return value / 15;
}

enum class ControlKind { List, Button, Frame, Option, Progress };

struct ControlLayout {
    const char* name;
    ControlKind kind;
    const char* text;
    QRect twipsRect;  // left, top, width, height; options relative to the frame
    int tabIndex;
};

inline constexpr int kClientWidthTwips = 8040;
inline constexpr int kClientHeightTwips = 6855;
inline constexpr int kFolderColumnWidthTwips = 7000;

inline constexpr const char* kListToolTip =
    "Double-click item to remove it. Move | line to right and out of window to reveal full "
    "names.";

// The main window's controls, top to bottom as they stand on screen.
const std::vector<ControlLayout>& MainWindowLayout();

inline QRect toPixels(const QRect& t) {
    return QRect(twips(t.x()), twips(t.y()), twips(t.width()), twips(t.height()));
}

}  // namespace quorvane
