/*
 * Builds the main window from the layout table and wires its buttons, list and option buttons to
 * the command procedures. Three adapters hand the list, the options and the progress bar to the
 * listing, sample and folder code through their interfaces, with list indexes counted from 1.
 * Commands run their steps through an ErrorTrap under a location text and step numbers, and each
 * button click is also wrapped so no exception reaches the event loop. The pointer state doubles
 * as a busy flag: while it is the hourglass, Clear List and row removal do nothing. Form_Load runs
 * after construction to skin the window, restore the saved option and check for the spreadsheet
 * application.
 */
#include "shell/form1.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "folders/add_folder_command.h"
#include "listing/file_facts.h"
#include "listing/listing_run.h"
#include "listing/presence_check.h"
#include "platform/failure.h"
#include "platform/paths.h"
#include "presentation/appearance.h"
#include "presentation/window_layout.h"
#include "presentation/wrapping_radio_button.h"
#include "shell/app_identity.h"
#include "shell/sample_files.h"

namespace quorvane {

namespace {

// The codes ListView1_KeyDown receives, not Qt key values.
constexpr int kDeleteKey = 46;
constexpr int kBackspaceKey = 8;

// The key code a key press carries: letters and digits as themselves, Backspace and Delete
// by their codes, and 0 for every other key, so that none of them reads as Delete ("." is
// 46 in Qt's numbering).
int keyCodeOf(int qtKey) {
    // Qt numbers letter and digit keys by their ASCII codes, so A arrives as 65 and 7 as 55.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) {
        return qtKey;
    }
    if (qtKey == Qt::Key_Backspace) {
        return kBackspaceKey;
    }
    return qtKey == Qt::Key_Delete ? kDeleteKey : 0;
}

// Shows its text as it stands: the plain bar would read "%p", "%v" and "%m" in a folder
// name as placeholders.
class PlainTextProgressBar : public QProgressBar {
  public:
    using QProgressBar::QProgressBar;
    // format() returns the text set by setFormat, so no placeholder is substituted.
    QString text() const override { return format(); }
};

// A stored number as the restore reads it: blanks around it allowed, nothing else.
double toNumber(const std::string& text) {
    // Examples: " 3 " gives 3; "" or "   " fails with 13; "3x" fails because the parse stops
    // before the end.
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    if (first == std::string::npos) {
        throw Failure(13, "Type mismatch");
    }
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    // from_chars accepts no leading plus sign, so it is stepped over.
    if (*begin == '+') {
        ++begin;
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // from_chars also reads "inf" and "nan"; the finiteness test turns those away as well.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) {
        throw Failure(13, "Type mismatch");
    }
    return value;
}

QFont windowFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    font.setBold(true);
    return font;
}

QFont buttonFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(11.25);
    font.setBold(true);
    return font;
}

// A row shows its path as text, with U+FFFD for bytes that are not UTF-8, and keeps the
// bytes themselves: those are what the run opens.
constexpr int kPathRole = Qt::UserRole;

// Column 0 shows the path for reading; the exact bytes ride along under kPathRole.
QTreeWidgetItem* newRow(const std::string& path) {
    auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(path)});
    item->setData(0, kPathRole, QByteArray::fromStdString(path));
    return item;
}

std::string pathOf(const QTreeWidgetItem* item) {
    const QVariant bytes = item->data(0, kPathRole);
    // A row with no stored bytes falls back to its shown text.
    return bytes.isValid() ? bytes.toByteArray().toStdString() : item->text(0).toStdString();
}

}  // namespace

// Presents the tree's top-level rows as a list indexed from 1, with 0 meaning no selection.
class Form1::ListAdapter : public FolderList {
  public:
    explicit ListAdapter(QTreeWidget* list) : list_(list) {}
    int count() override { return list_->topLevelItemCount(); }
    std::string itemText(int index) override { return pathOf(item(index)); }
    void append(const std::string& text) override { list_->addTopLevelItem(newRow(text)); }
    void removeAt(int index) override {
        // Called only for its bounds check, so a bad index throws 35600 before any row is taken.
        item(index);
        delete list_->takeTopLevelItem(index - 1);
    }
    void clear() override { list_->clear(); }
    int selectedIndex() override {
        const auto selected = list_->selectedItems();
        return selected.isEmpty() ? 0 : list_->indexOfTopLevelItem(selected.first()) + 1;
    }

  private:
    QTreeWidgetItem* item(int index) {
        QTreeWidgetItem* found =
            index >= 1 && index <= count() ? list_->topLevelItem(index - 1) : nullptr;
        if (!found) {
            throw Failure(35600, "Index out of bounds");
        }
        return found;
    }

    QTreeWidget* list_;
};

class Form1::LayoutAdapter : public LayoutChoice {
  public:
    explicit LayoutAdapter(QRadioButton* const* options) : options_(options) {}
    bool isSelected(int option) override {
        // Option numbers 1 to 4 map to options_[0] to options_[3]; any other number reads as not
        // selected.
        return option >= 1 && option <= 4 && options_[option - 1]->isChecked();
    }

  private:
    QRadioButton* const* options_;
};

class Form1::ProgressAdapter : public ProgressDisplay {
  public:
    explicit ProgressAdapter(QProgressBar* bar) : bar_(bar) {}
    void setValue(double percent) override {
        // Clamped to 0..100 and rounded: 37.6 shows 38, -5 shows 0, 130 shows 100.
        bar_->setValue(static_cast<int>(std::clamp(percent, 0.0, 100.0) + 0.5));
    }
    void setText(const std::string& text) override {
        bar_->setFormat(QString::fromStdString(text));
    }

  private:
    QProgressBar* bar_;
};

Form1::Form1(Form1Services services, QWidget* parent) : QWidget(parent), s_(std::move(services)) {
    // The controls must exist before the adapters copy the pointers to the list, option array and
    // bar.
    buildControls();
    listAdapter_ = std::make_unique<ListAdapter>(list_);
    layoutAdapter_ = std::make_unique<LayoutAdapter>(options_);
    progressAdapter_ = std::make_unique<ProgressAdapter>(progress_);
    InstallPointerHandlers(*this, pointerControl());
}

Form1::~Form1() = default;

void Form1::buildControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    // A title bar with minimize and close but no maximize button, to match the fixed size below.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // 8040 and 6855 twips give a 536 by 457 pixel client area.
    setFixedSize(twips(kClientWidthTwips), twips(kClientHeightTwips));
    setFont(windowFont());
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Button, Qt::white);
    setPalette(white);

    // The map orders widgets by tab index for the chaining loop; a repeated index would keep only
    // the later widget.
    std::map<int, QWidget*> byTabIndex;
    for (const ControlLayout& c : MainWindowLayout()) {
        const QString name = QString::fromLatin1(c.name);
        const QString text = QString::fromUtf8(c.text);
        QWidget* widget = nullptr;
        switch (c.kind) {
            case ControlKind::List: {
                list_ = new QTreeWidget(this);
                // No columns until Form_Load adds the "Folder(s)" column.
                list_->setColumnCount(0);
                list_->setHeaderHidden(false);
                list_->setRootIsDecorated(false);
                list_->setUniformRowHeights(true);
                list_->setSelectionMode(QAbstractItemView::SingleSelection);
                list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
                list_->header()->setStretchLastSection(false);
                list_->setToolTip(QString::fromUtf8(kListToolTip));
                // Keys reach the tree itself, but double-clicks land on its viewport, so both are
                // filtered.
                list_->installEventFilter(this);
                list_->viewport()->installEventFilter(this);
                widget = list_;
                break;
            }
            case ControlKind::Button: {
                auto* button = new QPushButton(text, this);
                button->setFont(buttonFont());
                button->setAutoDefault(false);
                widget = button;
                break;
            }
            case ControlKind::Frame:
                frame_ = new QGroupBox(text, this);
                widget = frame_;
                break;
            case ControlKind::Option: {
                // frame_ is already set here because Frame1 precedes the options in the table;
                // geometry is then relative to the frame.
                auto* option = new WrappingRadioButton(text, frame_);
                // The name's last digit picks the slot: "Option3" gives 3 and fills options_[2].
                const int n = name.back().digitValue();
                options_[n - 1] = option;
                // Checked before the connection below exists, so this first selection saves
                // nothing.
                option->setChecked(n == 1);  // the designed selection
                // Switching options also emits toggled(false) for the one left; only the newly
                // checked one saves.
                connect(option, &QRadioButton::toggled, this, [this, n](bool checked) {
                    if (checked) {
                        OptionN_Click(n);
                    }
                });
                widget = option;
                break;
            }
            case ControlKind::Progress:
                progress_ = new PlainTextProgressBar(this);
                progress_->setRange(0, 100);
                progress_->setValue(0);
                progress_->setTextVisible(true);
                progress_->setAlignment(Qt::AlignCenter);
                progress_->setFormat(text);
                widget = progress_;
                break;
        }
        widget->setObjectName(name);
        widget->setGeometry(toPixels(c.twipsRect));
        byTabIndex[c.tabIndex] = widget;
    }
    // Qt drops a pair from the chain when either widget cannot take focus (the frame, the
    // progress bar), so only those that can are chained.
    QWidget* previous = nullptr;
    for (const auto& [index, widget] : byTabIndex) {
        // Skips widgets without tab focus, such as the frame and the progress bar.
        if (!(widget->focusPolicy() & Qt::TabFocus)) {
            continue;
        }
        if (previous) {
            setTabOrder(previous, widget);
        }
        previous = widget;
    }

    const auto button = [this](const char* name) {
        // Looks buttons up by the object names set from the table above.
        return findChild<QPushButton*>(QString::fromLatin1(name));
    };
    // Handlers must not let a failure escape into the event loop.
    const auto guarded = [this](void (Form1::*handler)()) {
        return [this, handler] {
            try {
                (this->*handler)();
            } catch (const std::exception& e) {
                report(e.what());
            } catch (...) {
                report("Unknown error");
            }
        };
    };
    // Each command runs through guarded, so a throw becomes an error box instead of escaping the
    // slot.
    connect(button("PushButton1"), &QPushButton::clicked, this, guarded(&Form1::PushButton1_Click));
    connect(button("PushButton2"), &QPushButton::clicked, this, guarded(&Form1::PushButton2_Click));
    connect(button("PushButton3"), &QPushButton::clicked, this, guarded(&Form1::PushButton3_Click));
    connect(button("PushButton4"), &QPushButton::clicked, this, guarded(&Form1::PushButton4_Click));
    connect(button("PushButton5"), &QPushButton::clicked, this, guarded(&Form1::PushButton5_Click));
}

FolderList& Form1::folderList() {
    return *listAdapter_;
}

bool Form1::Form_Load() {
    ErrorTrap trap(*this, kFormLoadLocation);
    // ApplySkin throws on a failed skin; the trap receives it under step 100.
    trap.run(100, [&] { ApplySkin(*this, s_.programFolder); });
    trap.run(104, [&] { setWindowTitle(QString::fromUtf8(kProductName)); });
    trap.run(104, [&] { setWindowIcon(ProgramIcon()); });
    trap.run(104, [&] { SetAppTitle(); });
    const std::string cursorPath = s_.programFolder + kSeparator + "HAND-M.CUR";
    // Without the cursor file, customCursor_ stays empty and the custom pointer state falls back
    // to the default cursor.
    if (trap.test(106, [&] { return PathExists(cursorPath); })) {
        trap.run(108, [&] { customCursor_ = LoadCursorPicture(cursorPath); });
    }
    trap.run(110, [&] { OpenVendorSiteAtRandom(); });
    // The check runs twice, under 110 and then 126; once the first pass has saved a non-empty
    // snapshot, the second finds it and records nothing.
    for (int line : {110, 126}) {
        if (trap.test(line, [&] { return s_.settings.getSetting("Snapshot", "").empty(); })) {
            trap.run(line, [&] { RecordSampleFiles(s_.settings, s_.programFolder, s_.events); });
        }
    }
    std::string option;
    // Whatever the saved text is, it is read as a number below; a non-number fails each of the
    // four tests.
    trap.run(128, [&] { option = s_.settings.getSetting("Option", kDefaultOne); });
    for (int n = 1; n <= 4; ++n) {
        // Steps 130, 132, 134 and 136 for options 1 to 4.
        const int line = 128 + 2 * n;
        if (trap.test(line, [&] { return toNumber(option) == n; })) {
            // A saved "3" checks options_[2]; the others in the frame uncheck, and the toggle
            // saves "3" again through OptionN_Click.
            trap.run(line, [&] { options_[n - 1]->setChecked(true); });
        }
    }
    trap.run(138, [&] {
        list_->setColumnCount(1);
        list_->setHeaderLabels({QStringLiteral("Folder(s)")});
    });
    // 7000 twips make the column 466 pixels wide.
    trap.run(140, [&] { list_->setColumnWidth(0, twips(kFolderColumnWidthTwips)); });
    bool started = true;
    // started stays true unless the check itself returns false.
    trap.run(142, [&] { started = CheckSpreadsheetApp(); });
    if (started) {
        // primaryScreen can be null with no screen attached, and then the window stays where it
        // is.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            move(screen->availableGeometry().center() - rect().center());
        }
    }
    return started;
}

void Form1::SetAppTitle() {
    s_.dialogs.setApplicationTitle(AppTitleFor(kProductName));
}

void Form1::OpenVendorSiteAtRandom() {
    // The draw function may be empty; a set one opens the site on one draw in a hundred, when it
    // returns 7.
    if (s_.drawOneToHundred && s_.drawOneToHundred() == 7) {
        s_.launcher.openUrl(VendorAddress("/"));
    }
}

bool Form1::CheckSpreadsheetApp() {
    // Qualified so that the free function is called rather than this member, which hides its name.
    return quorvane::CheckSpreadsheetApp(s_.factory, s_.dialogs, s_.endProgram);
}

void Form1::report(const std::string& text) {
    s_.dialogs.messageBox(text, mb::kExclamation, kErrorReportTitle);
}

// A failure shown once is counted after that, so the user learns how many files it kept out.
void Form1::reportRepeats(const std::string& description, int line, std::int64_t more) {
    report(RepeatsText(description, line, more));
}

void Form1::setMousePointer(int state) {
    // A listing run asserts the hourglass for every file; it is up already.
    if (state == pointer::kHourglass && pointerState_ == state) {
        return;
    }
    pointerState_ = state;
    if (state == pointer::kHourglass) {
        setCursor(Qt::WaitCursor);
    } else if (state == pointer::kCustom && customCursor_) {
        // With no custom cursor loaded, the pointer state still reads kCustom but the default
        // cursor shows.
        setCursor(*customCursor_);
    } else {
        unsetCursor();
    }
}

void Form1::PushButton1_Click() {
    // Not trapped here; a throw reaches the guarded click wrapper instead.
    RunListing({*listAdapter_, *layoutAdapter_, *progressAdapter_, pointerControl(), s_.events,
                s_.dialogs, *this, s_.factory});
}

void Form1::PushButton2_Click() {
    ErrorTrap trap(*this, kSamplesLocation);
    trap.run(100, [&] {
        LoadSampleFiles(*listAdapter_, s_.settings, s_.dialogs, s_.launcher, s_.programFolder,
                        s_.events);
    });
}

void Form1::PushButton3_Click() {
    ErrorTrap trap(*this, kAddFolderLocation);
    std::string chosen;
    trap.run(100, [&] {
        const std::string lastFolder = s_.settings.getSetting("LastFolderDot", "");
        chosen = s_.dialogs.browseForFolder("Please select folder:", lastFolder);
    });
    // An empty choice means the folder dialog was cancelled.
    if (trap.test(102, [&] { return chosen.empty(); })) {
        return;
    }
    // The hourglass also blocks Clear List and row removal while the walk runs.
    trap.run(104, [&] { setMousePointer(pointer::kHourglass); });
    std::vector<std::string> rows;
    trap.run(108, [&] {
        WalkContext context{s_.factory, s_.events, *this};
        rows = CollectFolderRows(chosen, context);
    });
    trap.run(112, [&] {
        // All at once: one insertion instead of one per folder.
        QList<QTreeWidgetItem*> items;
        items.reserve(static_cast<qsizetype>(rows.size()));
        for (const auto& row : rows) {
            items.append(newRow(row));
        }
        list_->addTopLevelItems(items);
    });
    trap.run(114, [&] { setMousePointer(pointer::kDefault); });
}

void Form1::PushButton4_Click() {
    ErrorTrap trap(*this, kHelpLocation);
    trap.run(100, [&] { s_.dialogs.messageBox(HelpMessageText(), mb::kOkOnly, ""); });
}

void Form1::PushButton5_Click() {
    ErrorTrap trap(*this, kClearListLocation);
    // The busy test and the clear share step 100.
    if (trap.test(100, [&] { return pointerState_ != pointer::kHourglass; })) {
        trap.run(100, [&] { listAdapter_->clear(); });
    }
}

void Form1::ListView1_KeyDown(int keyCode, int) {
    // Only Delete acts; the shift state is not used.
    if (keyCode == kDeleteKey) {
        ListView1_DblClick();
    }
}

void Form1::ListView1_DblClick() {
    // Ignored while busy or with an empty list.
    if (pointerState_ == pointer::kHourglass || listAdapter_->count() == 0) {
        return;
    }
    const int selected = listAdapter_->selectedIndex();
    // selectedIndex gives 0 when nothing is selected, and then nothing is removed.
    if (selected > 0) {
        listAdapter_->removeAt(selected);
    }
}

void Form1::OptionN_Click(int n) {
    // Runs from the toggled signal, so a failed save shows a box instead of throwing into Qt.
    try {
        s_.settings.saveSetting("Option", std::to_string(n));
    } catch (const std::exception& e) {
        s_.dialogs.messageBox(e.what(), mb::kExclamation, "");
    }
}

void Form1::closeEvent(QCloseEvent* event) {
    event->accept();
    // The supplied endProgram ends the program with code 0 after the close is accepted.
    s_.endProgram(0);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift counts 1, Ctrl 2 and Alt 4: Ctrl+Shift gives 3.
        const int shift = ((key->modifiers() & Qt::ShiftModifier) ? 1 : 0) |
                          ((key->modifiers() & Qt::ControlModifier) ? 2 : 0) |
                          ((key->modifiers() & Qt::AltModifier) ? 4 : 0);
        if (key->key() == Qt::Key_Delete) {
            ListView1_KeyDown(kDeleteKey, shift);
            // Delete is consumed so the tree does not handle it as well; other keys pass on after
            // being reported, keeping list navigation.
            return true;
        }
        ListView1_KeyDown(keyCodeOf(key->key()), shift);
    } else if (watched == list_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        ListView1_DblClick();
        // Consumed so the tree does not also act on the double-click.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace quorvane
