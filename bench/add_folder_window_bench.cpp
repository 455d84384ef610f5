// Times "Add Folder and Subfolders" in the real window, from the click until every row is in
// the list, over a tree of 100,100 folders, against `find DIR -type d` in the same run; and
// counts how often the window painted meanwhile.
//
//   add_folder_window_bench [--repeat N]      (runs on the offscreen platform by default)

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_support.h"
#include "ui/qt/qt_dialogs.h"
#include "window_bench_support.h"
#include "workbook/xlsx_workbook.h"

namespace {

using namespace quorvane;
using namespace quorvane::bench;

constexpr double kMaxRatio = 2.0;

class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    int repeat = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--repeat") == 0) {
            repeat = std::atoi(argv[i + 1]);
        }
    }

    ScratchDir dir("quorvane-window-bench");
    const std::string top = dir / "top";
    makeFolder(top);
    const std::size_t folders = makeTree(top, {100, 1000}) + 1;

    WindowParts parts(dir.path());
    parts.factory.registerSpreadsheet(
        kSpreadsheetClass, [] { return std::make_unique<XlsxWorkbook>(XlsxWorkbook::Options{}); });
    QtDialogs dialogs;
    const auto window = startWindow(parts, dialogs, dir.path());
    if (!window) {
        return 1;
    }
    Form1& form = *window;
    auto* list = form.findChild<QTreeWidget*>(QStringLiteral("ListView1"));
    auto* add = form.findChild<QPushButton*>(QStringLiteral("PushButton3"));
    auto* clear = form.findChild<QPushButton*>(QStringLiteral("PushButton5"));

    // Something on screen that changes while the walk runs, as a clock or an animation would.
    PaintCounter counter;
    form.installEventFilter(&counter);
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &form, [&form] { form.update(); });
    ticker.start(20);

    std::vector<double> findWall, addWall;
    std::vector<int> paints;
    for (int i = 0; i <= repeat; ++i) {  // the first pass of each warms the cache
        const ChildResult f = runChild({"find", top, "-type", "d"}, "/dev/null");
        QtDialogs::setNextFolder(QString::fromStdString(top));
        counter.paints = 0;
        const Stopwatch watch;
        add->click();
        const double seconds = watch.elapsed().wall;
        if (static_cast<std::size_t>(list->topLevelItemCount()) != folders) {
            std::fprintf(stderr, "the list holds %d rows, not %zu\n", list->topLevelItemCount(),
                         folders);
            return 1;
        }
        if (i > 0) {
            findWall.push_back(f.wallSeconds);
            addWall.push_back(seconds);
            paints.push_back(counter.paints);
        }
        clear->click();
    }
    const double ratio = median(addWall) / median(findWall);
    std::printf(
        "add_folder_window_bench: %zu folders, warm cache, %d runs each, interleaved; medians\n",
        folders, repeat);
    std::printf("  find -type d                 %.3f s\n", median(findWall));
    std::printf("  Add Folder and Subfolders    %.3f s  (%.2fx find; goal at most %.0fx) ... %s\n",
                median(addWall), ratio, kMaxRatio, ratio <= kMaxRatio ? "PASS" : "FAIL");
    std::printf("  window paints during each click: %d (median)\n",
                static_cast<int>(median(std::vector<double>(paints.begin(), paints.end()))));
    return ratio <= kMaxRatio ? 0 : 1;
}
