#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "listing/error_report.h"
#include "platform/failure.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/settings_store.h"
#include "workbook/spreadsheet.h"

namespace quorvane::test {

// Settings in memory that count the saves of each key.
class MemorySettings : public SettingsStore {
  public:
    // What `saveSetting` last stored for each key; a test may fill it in advance.
    std::map<std::string, std::string> values;
    // Counts every save of a key, including saves of an unchanged value.
    std::map<std::string, int> saves;
    std::string getSetting(const std::string& key, const std::string& defaultText) override {
        const auto it = values.find(key);
        // A missing key gives the caller's default without storing it.
        return it == values.end() ? defaultText : it->second;
    }
    void saveSetting(const std::string& key, const std::string& value) override {
        values[key] = value;
        ++saves[key];
    }
};

// What a fake spreadsheet was asked, in order, across all the fakes one test creates.
struct SpreadsheetLog {
    struct Cell {
        int sheet;
        std::int32_t row;
        int column;
        CellValue value;
    };
    std::vector<std::string> calls;  // "addWorkbook", "setCell 1 1 A", "autoFit A:A", ...
    std::vector<Cell> cells;
    std::vector<std::tuple<int, std::int32_t, int, std::string>> links;  // sheet, row, col, path
    // The number of the sheet that later cells and links go to. `addWorkbook` sets it to 1, and
    // each added sheet raises it by one.
    int sheets = 0;
    // Equal to `released` once every fake made so far has been destroyed.
    int created = 0;
    int released = 0;
    bool visible = false;
};

// A spreadsheet that records what it is asked. `failWhen` decides, per call, whether it
// fails (the argument is the call's entry in the log).
class FakeSpreadsheet : public Spreadsheet {
  public:
    // `rows` is what `sheetRowCount` reports. With an empty `failWhen`, no call fails.
    explicit FakeSpreadsheet(SpreadsheetLog& log, std::int32_t rows = 1048576,
                             std::function<bool(const std::string&)> failWhen = {})
        : log_(log), rows_(rows), failWhen_(std::move(failWhen)) {
        ++log_.created;
    }
    ~FakeSpreadsheet() override { ++log_.released; }

    void addWorkbook() override {
        call("addWorkbook");
        log_.sheets = 1;
    }
    std::int32_t sheetRowCount() override {
        call("rowCount");
        return rows_;
    }
    void setCell(std::int32_t row, int column, const CellValue& value) override {
        // The entry holds the row and column but not the value, so `failWhen` can refuse a given
        // cell by position.
        call("setCell " + std::to_string(row) + " " + std::to_string(column));
        // Recorded only after `call` returns, so a refused cell appears in `calls` but not in
        // `cells`.
        log_.cells.push_back({log_.sheets, row, column, value});
    }
    void addHyperlink(std::int32_t row, int column, const std::string& path) override {
        call("link " + std::to_string(row) + " " + std::to_string(column));
        log_.links.emplace_back(log_.sheets, row, column, path);
    }
    void autoFitColumn(const std::string& range) override { call("autoFit " + range); }
    void addSheet() override {
        call("addSheet");
        ++log_.sheets;
    }
    void addNamedSheet(const std::string& name) override {
        call("addSheet " + name);
        ++log_.sheets;
    }
    void setVisible(bool visible) override {
        call("visible");
        log_.visible = visible;
    }

  private:
    // Logged before `failWhen` is asked, so a refused call still appears in `calls`.
    void call(const std::string& entry) {
        log_.calls.push_back(entry);
        if (failWhen_ && failWhen_(entry)) {
            throw Failure(errnum::kAutomation, "Refused: " + entry);
        }
    }

    SpreadsheetLog& log_;
    std::int32_t rows_;
    std::function<bool(const std::string&)> failWhen_;
};

class FakeFolderList : public FolderList {
  public:
    std::vector<std::string> items;
    int selected = 0;
    // Items count from 1, so 0 makes every item readable.
    int unreadable = 0;  // the item, counted from 1, whose text cannot be read
    int count() override { return static_cast<int>(items.size()); }
    std::string itemText(int index) override {
        if (index == unreadable) {
            throw Failure(errnum::kAutomation, "Item unreadable");
        }
        // Indexes count from 1. One past the end throws `std::out_of_range` from `at`.
        return items.at(index - 1);
    }
    void append(const std::string& text) override { items.push_back(text); }
    // Takes an index counted from 1, like `itemText`.
    void removeAt(int index) override { items.erase(items.begin() + (index - 1)); }
    void clear() override { items.clear(); }
    int selectedIndex() override { return selected; }
};

class FakeLayout : public LayoutChoice {
  public:
    int selected = 1;
    bool isSelected(int option) override { return option == selected; }
};

class FakeProgress : public ProgressDisplay {
  public:
    std::vector<double> values;
    std::vector<std::string> texts;
    void setValue(double percent) override { values.push_back(percent); }
    void setText(const std::string& text) override { texts.push_back(text); }
};

class FakePointer : public PointerControl {
  public:
    int state = pointer::kDefault;
    std::vector<int> history;
    int pointer() override { return state; }
    // `history` keeps every change in order, including a change to the state already set.
    void setPointer(int s) override {
        state = s;
        history.push_back(s);
    }
};

// Counts the yields and runs `onYield` at each, as a nested command would.
class FakeEvents : public EventPump {
  public:
    int yields = 0;
    std::function<void()> onYield;
    void processEvents() override {
        ++yields;
        if (onYield) {
            // Runs inside `processEvents`, so it can call back into the code under test while that
            // code is still working.
            onYield();
        }
    }
};

class FakeDialogs : public Dialogs {
  public:
    struct Shown {
        std::string text;
        int style;
        std::string title;
    };
    std::vector<Shown> shown;
    // Each `messageBox` takes one answer from the front; an empty queue answers `mb::kOk`.
    std::deque<int> answers;  // next answers; OK when empty
    std::deque<std::string> folders;
    std::vector<std::pair<std::string, std::string>> browsed;  // caption, start folder

    int messageBox(const std::string& text, int style, const std::string& title) override {
        shown.push_back({text, style, title});
        if (answers.empty()) {
            return mb::kOk;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::string browseForFolder(const std::string& caption,
                                const std::string& startFolder) override {
        // Recorded before the queue is checked, so a cancelled browse (empty result) is still
        // logged.
        browsed.emplace_back(caption, startFolder);
        if (folders.empty()) {
            return {};
        }
        std::string folder = folders.front();
        folders.pop_front();
        return folder;
    }
};

class RecordingReporter : public ErrorReporter {
  public:
    std::vector<std::string> reports;
    // "line: more" of each failure that came again.
    std::vector<std::string> repeats;
    void report(const std::string& text) override { reports.push_back(text); }
    // Ignores the text and keeps only the line and the count.
    void reportRepeats(const std::string&, int line, std::int64_t more) override {
        repeats.push_back(std::to_string(line) + ": " + std::to_string(more));
    }
    // The number after "at line " of each report, in order; -1 for a report without one.
    std::vector<int> lines() const {
        std::vector<int> numbers;
        for (const auto& text : reports) {
            const auto at = text.find("at line ");
            // `stoi` reads the digits right after `"at line "` and stops at the first non-digit;
            // it throws if no digits follow.
            numbers.push_back(at == std::string::npos ? -1 : std::stoi(text.substr(at + 8)));
        }
        return numbers;
    }
};

}  // namespace quorvane::test
