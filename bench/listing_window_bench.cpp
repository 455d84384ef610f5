// Times "Start Creating List" in layout 4 in the real window, from the click to "Done.", on
// a tree of small files, against `quorvane-list --layout 4` on the same tree in the same
// run; and takes the longest stretch in which the window processed no events.
//
//   listing_window_bench [--files N] [--repeat N] [--root DIR] [--list-exe PATH]
//
// Runs on the offscreen platform by default.

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_support.h"
#include "folders/add_folder_command.h"
#include "window_bench_support.h"
#include "workbook/xlsx_workbook.h"

namespace {

using namespace quorvane;
using namespace quorvane::bench;

constexpr double kMaxRatio = 1.2;
constexpr double kMaxGapSeconds = 0.1;

// Message boxes that answer at once, noting when "Done." came.
class NotingDialogs : public Dialogs {
  public:
    int messageBox(const std::string& text, int, const std::string&) override {
        if (text == "Done.") {
            done = Clock::now();
        } else {
            ++others;
        }
        return mb::kOk;
    }
    std::string browseForFolder(const std::string&, const std::string&) override { return {}; }
    Clock::time_point done;
    int others = 0;
};

// The longest time between two turns of the event loop, seen by a timer that wants to run
// every millisecond.
class GapWatch {
  public:
    GapWatch() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { turn(); });
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.start(1);
    }
    void restart() {
        last_ = Clock::now();
        longest_ = 0;
    }
    // Counts the stretch up to `end` as well.
    double longestUntil(Clock::time_point end) const {
        return std::max(longest_, std::chrono::duration<double>(end - last_).count());
    }

  private:
    void turn() {
        const auto now = Clock::now();
        longest_ = std::max(longest_, std::chrono::duration<double>(now - last_).count());
        last_ = now;
    }
    QTimer timer_;
    Clock::time_point last_ = Clock::now();
    double longest_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    const int files = std::stoi(argument(argc, argv, "--files", "1000000"));
    const int repeat = std::stoi(argument(argc, argv, "--repeat", "3"));
    const std::string listExe = argument(argc, argv, "--list-exe", QUORVANE_LIST_EXE);
    const std::string root = argument(argc, argv, "--root", fastScratchParent());

    ScratchDir dir("quorvane-listing-window-bench", root);
    const std::string top = dir / "top";
    const std::string output = dir / "list.xlsx";
    makeFolder(top);
    constexpr int kPerFolder = 100;
    makeFileTree(top, (files + kPerFolder - 1) / kPerFolder, kPerFolder);

    WindowParts parts(dir.path());
    parts.writeWorkbooksTo(output);
    NotingDialogs dialogs;
    const auto window = startWindow(parts, dialogs, dir.path());
    if (!window) {
        return 1;
    }
    Form1& form = *window;
    form.findChild<QRadioButton*>(QStringLiteral("Option4"))->click();
    auto* start = form.findChild<QPushButton*>(QStringLiteral("PushButton1"));
    {
        NoEvents none;
        CountingReporter reporter;
        WalkContext context{parts.factory, none, reporter};
        for (const auto& row : CollectFolderRows(top, context)) {
            form.folderList().append(row);
        }
    }

    GapWatch gaps;
    std::vector<double> windowWall, listWall, longestGaps;
    for (int i = 0; i <= repeat; ++i) {  // the first pass of each warms the cache
        const ChildResult list =
            runChild({listExe, "--quiet", "--layout", "4", "--output", output, top}, "/dev/null");
        std::filesystem::remove(output);
        gaps.restart();
        const auto clicked = Clock::now();
        start->click();
        const double seconds = std::chrono::duration<double>(dialogs.done - clicked).count();
        const double gap = gaps.longestUntil(dialogs.done);
        std::filesystem::remove(output);
        if (list.exitCode != 0 || dialogs.others != 0) {
            std::fprintf(stderr, "a run failed (quorvane-list exit %d, %d reports)\n",
                         list.exitCode, dialogs.others);
            return 1;
        }
        if (i > 0) {
            listWall.push_back(list.wallSeconds);
            windowWall.push_back(seconds);
            longestGaps.push_back(gap);
        }
    }
    const double ratio = median(windowWall) / median(listWall);
    const double worstGap = *std::max_element(longestGaps.begin(), longestGaps.end());
    std::printf(
        "listing_window_bench: %d files, layout 4, warm cache, %d runs each, interleaved; "
        "medians\n",
        files, repeat);
    std::printf("  quorvane-list --layout 4       %.3f s\n", median(listWall));
    std::printf("  Start Creating List to Done.   %.3f s  (%.2fx; goal at most %.1fx) ... %s\n",
                median(windowWall), ratio, kMaxRatio, ratio <= kMaxRatio ? "PASS" : "FAIL");
    std::printf(
        "  longest stretch without events: %.0f ms (worst run; goal at most %.0f ms) ... %s\n",
        worstGap * 1000, kMaxGapSeconds * 1000, worstGap <= kMaxGapSeconds ? "PASS" : "FAIL");
    return ratio <= kMaxRatio && worstGap <= kMaxGapSeconds ? 0 : 1;
}
