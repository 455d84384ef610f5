// The window's whole run on one folder, as its user makes it: "Add Folder and Subfolders"
// picks FOLDER, layout 4, "Start Creating List" writes OUTPUT; ends once "Done." is said.
// Started by slow_share_bench, which times it as a whole process beside find.
//
//   window_run FOLDER OUTPUT        (runs on the offscreen platform by default)

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "ui/qt/qt_dialogs.h"
#include "window_bench_support.h"
#include "workbook/xlsx_workbook.h"

namespace {

using namespace quorvane;

// Answers the folder question from the script and notes every other message.
class ScriptedDialogs : public QtDialogs {
  public:
    int messageBox(const std::string& text, int, const std::string&) override {
        if (text == "Done.") {
            done = true;
        } else {
            std::fprintf(stderr, "window_run: the window said: %s\n", text.c_str());
        }
        return mb::kOk;
    }
    bool done = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_run FOLDER OUTPUT\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string output = argv[2];
    const std::string settings = output + ".settings";
    std::remove(output.c_str());

    bench::WindowParts parts(settings);
    parts.writeWorkbooksTo(output);
    ScriptedDialogs dialogs;
    const auto window = bench::startWindow(parts, dialogs, settings);
    if (!window) {
        return 1;
    }
    Form1& form = *window;
    form.findChild<QRadioButton*>(QStringLiteral("Option4"))->click();
    QtDialogs::setNextFolder(QString::fromStdString(folder));
    const auto started = std::chrono::steady_clock::now();
    form.findChild<QPushButton*>(QStringLiteral("PushButton3"))->click();
    const auto added = std::chrono::steady_clock::now();
    if (form.findChild<QTreeWidget*>(QStringLiteral("ListView1"))->topLevelItemCount() == 0) {
        std::fprintf(stderr, "window_run: no folder was added\n");
        return 1;
    }
    form.findChild<QPushButton*>(QStringLiteral("PushButton1"))->click();
    if (std::getenv("WINDOW_RUN_TIMES")) {
        const auto seconds = [](auto from, auto to) {
            return std::chrono::duration<double>(to - from).count();
        };
        std::fprintf(stderr, "window_run: added in %.3f s, listed in %.3f s\n",
                     seconds(started, added), seconds(added, std::chrono::steady_clock::now()));
    }
    return dialogs.done ? 0 : 1;
}
