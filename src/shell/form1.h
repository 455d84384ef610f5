#pragma once

#include <QCursor>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "listing/error_report.h"
#include "listing/object_factory.h"
#include "ui/controls.h"
#include "ui/desktop_launcher.h"
#include "ui/dialogs.h"
#include "ui/settings_store.h"

class QTreeWidget;
class QPushButton;
class QGroupBox;
class QRadioButton;
class QProgressBar;

namespace quorvane {

// What the main window needs from the outside; tests hand in fakes.
struct Form1Services {
    SettingsStore& settings;
    Dialogs& dialogs;
    DesktopLauncher& launcher;
    const ObjectFactory& factory;
    EventPump& events;
    // The folder that holds the program and the files installed beside it.
    std::string programFolder;
    // Ends the program at once; the real one does not return.
    std::function<void(int exitCode)> endProgram;
    // A whole number from 1 to 100; the real one draws from a generator seeded by the clock.
    std::function<int()> drawOneToHundred;
};

// The main window: the folder list, the commands, the output options and the progress bar.
class Form1 : public QWidget, private PointerControl, private ErrorReporter {
    Q_OBJECT
  public:
    explicit Form1(Form1Services services, QWidget* parent = nullptr);
    ~Form1() override;

    // The start-up sequence; false when it ended the program (no spreadsheet application).
    bool Form_Load();

    // Command handlers, named after their controls.
    void PushButton1_Click();  // Start Creating List
    void PushButton2_Click();  // Load Sample/Example Files
    void PushButton3_Click();  // Add Folder and Subfolders
    void PushButton4_Click();  // Help
    void PushButton5_Click();  // Clear List
    void ListView1_KeyDown(int keyCode, int shift);
    void ListView1_DblClick();
    void OptionN_Click(int n);

    int mousePointer() const { return pointerState_; }
    void setMousePointer(int state);
    PointerControl& pointerControl() { return *this; }
    FolderList& folderList();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    class ListAdapter;
    class LayoutAdapter;
    class ProgressAdapter;

    void buildControls();
    void SetAppTitle();
    void OpenVendorSiteAtRandom();
    void loadCustomCursor(const std::string& path);
    bool CheckSpreadsheetApp();

    // PointerControl
    int pointer() override { return pointerState_; }
    void setPointer(int state) override { setMousePointer(state); }
    // ErrorReporter: the modal error box.
    void report(const std::string& text) override;
    void reportRepeats(const std::string& description, int line, std::int64_t more) override;

    Form1Services s_;
    QTreeWidget* list_ = nullptr;
    QGroupBox* frame_ = nullptr;
    QRadioButton* options_[4] = {};
    QProgressBar* progress_ = nullptr;
    int pointerState_ = pointer::kDefault;
    std::optional<QCursor> customCursor_;
    std::unique_ptr<ListAdapter> listAdapter_;
    std::unique_ptr<LayoutAdapter> layoutAdapter_;
    std::unique_ptr<ProgressAdapter> progressAdapter_;
};

}  // namespace quorvane
