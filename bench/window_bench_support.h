#pragma once

// The main window as the window benchmarks start it.

#include <cstdio>
#include <memory>
#include <string>

#include "folders/read_ahead_file_system.h"
#include "listing/object_factory.h"
#include "platform/real_file_system.h"
#include "shell/form1.h"
#include "ui/qt/qt_desktop_launcher.h"
#include "ui/qt/qt_event_pump.h"
#include "ui/qt/qt_settings_store.h"
#include "workbook/xlsx_workbook.h"

namespace quorvane::bench {

// The real platform parts around the window; the settings live in `folder`.
struct WindowParts {
    explicit WindowParts(const std::string& folder)
        : settings(QString::fromStdString(folder + "/settings.ini")) {
        // As the program registers it.
        factory.registerFileSystem(kFileSystemClass, [] {
            return std::make_unique<ReadAheadFileSystem>(std::make_unique<RealFileSystem>());
        });
        settings.saveSetting("Snapshot", "recorded");  // no sample list to record
    }
    // The workbooks the window makes go to `output`, nothing is opened.
    void writeWorkbooksTo(const std::string& output) {
        factory.registerSpreadsheet(kSpreadsheetClass, [this, output] {
            XlsxWorkbook::Options options;
            options.outputPath = output;
            options.events = &events;
            return std::make_unique<XlsxWorkbook>(options);
        });
    }
    QtSettingsStore settings;
    QtDesktopLauncher launcher;
    QtEventPump events;
    ObjectFactory factory;
};

// The window, loaded and shown; null when it did not start.
inline std::unique_ptr<Form1> startWindow(WindowParts& parts, Dialogs& dialogs,
                                          const std::string& folder) {
    auto form = std::make_unique<Form1>(Form1Services{parts.settings, dialogs, parts.launcher,
                                                      parts.factory, parts.events, folder,
                                                      [](int) {}, [] { return 1; }});
    if (!form->Form_Load()) {
        std::fprintf(stderr, "the window did not start\n");
        return nullptr;
    }
    form->show();
    return form;
}

}  // namespace quorvane::bench
