#pragma once

#include <string>

namespace quorvane {

// Mouse pointer states of the main window; the hourglass doubles as the busy mark.
namespace pointer {
inline constexpr int kDefault = 0;
inline constexpr int kHourglass = 11;
inline constexpr int kCustom = 99;
}  // namespace pointer

// The folder list, numbered from 1.
class FolderList {
  public:
    virtual ~FolderList() = default;
    virtual int count() = 0;
    virtual std::string itemText(int index) = 0;
    virtual void append(const std::string& text) = 0;
    virtual void removeAt(int index) = 0;
    virtual void clear() = 0;
    // 0 when nothing is selected.
    virtual int selectedIndex() = 0;
};

// The four output layouts, by the number of the option button that selects each.
namespace layout {
inline constexpr int kFullPath = 1;
inline constexpr int kFolderAndName = 2;
inline constexpr int kLink = 3;
inline constexpr int kDetails = 4;
}  // namespace layout

class LayoutChoice {
  public:
    virtual ~LayoutChoice() = default;
    // Whether option button `option` (1 to 4) is selected.
    virtual bool isSelected(int option) = 0;
};

class ProgressDisplay {
  public:
    virtual ~ProgressDisplay() = default;
    virtual void setValue(double percent) = 0;
    virtual void setText(const std::string& text) = 0;
};

class PointerControl {
  public:
    virtual ~PointerControl() = default;
    virtual int pointer() = 0;
    virtual void setPointer(int state) = 0;
};

// Lets pending window events run, so the window repaints during long work.
class EventPump {
  public:
    virtual ~EventPump() = default;
    virtual void processEvents() = 0;
};

}  // namespace quorvane
