/*
 * Builds the Qt settings, dialogs, launchers and event pump, registers how the object factory
 * makes a spreadsheet and a file system, and hands all of them to Form1. Form1 also gets a program
 * data folder next to the executable, an exit callback and a random draw. The window is shown only
 * after Form_Load succeeds, and the process then runs until the Qt event loop ends.
 */
#include <QApplication>
#include <QDir>
#include <QTime>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>

#include "folders/read_ahead_file_system.h"
#include "listing/object_factory.h"
#include "platform/program_folder.h"
#include "platform/real_file_system.h"
#include "platform/spreadsheet_launcher.h"
#include "platform/temp_file_registry.h"
#include "shell/form1.h"
#include "ui/qt/qt_desktop_launcher.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/qt_event_pump.h"
#include "ui/qt/qt_settings_store.h"
#include "workbook/xlsx_workbook.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Lets the desktop match the window with its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.tellwyn.Quorvane"));
    using namespace quorvane;
    RemoveTempFilesOnSignals();

    // These objects are declared before the factory and the form, so they are destroyed after
    // them; the spreadsheet maker below captures spreadsheetLauncher and events by reference and
    // relies on this.
    QtSettingsStore settings;
    QtDialogs dialogs;
    QtDesktopLauncher launcher;
    QtEventPump events;
    DesktopSpreadsheetLauncher spreadsheetLauncher;

    ObjectFactory factory;
    // When no spreadsheet application is installed the maker returns nullptr, so the factory's
    // caller gets no spreadsheet at all instead of a workbook with nothing to open it.
    factory.registerSpreadsheet(kSpreadsheetClass, [&]() -> std::unique_ptr<Spreadsheet> {
        if (!SpreadsheetAppInstalled()) {
            return nullptr;
        }
        XlsxWorkbook::Options options;
        options.launcher = &spreadsheetLauncher;
        options.events = &events;
        return std::make_unique<XlsxWorkbook>(options);
    });
    factory.registerFileSystem(kFileSystemClass, [] {
        // The ReadAheadFileSystem takes ownership of the RealFileSystem it wraps.
        return std::make_unique<ReadAheadFileSystem>(std::make_unique<RealFileSystem>());
    });

    // Seeded from the seconds since midnight.
    std::mt19937 random(static_cast<unsigned>(QTime::currentTime().msecsSinceStartOfDay() / 1000));
    // Maps r in [0, 1) to 1..100: r = 0.4237 gives floor(42.37) + 1 = 43, and r just below 1 gives
    // 100.
    const auto draw = [&random] {
        const double r = std::uniform_real_distribution<double>(0.0, 1.0)(random);
        return static_cast<int>(std::floor(r * 100)) + 1;
    };

    Form1 form({settings, dialogs, launcher, factory, events,
                ProgramDataFolder(
                    QDir::toNativeSeparators(QCoreApplication::applicationDirPath()).toStdString()),
                [](int code) {
                    XlsxWorkbook::removeUnshownTempFiles();
                    // std::_Exit ends the process at once, without running static destructors or
                    // atexit handlers, so the temporary files are removed first.
                    std::_Exit(code);
                },
                draw});
    // The parent can be set only now, because the form is built from dialogs.
    dialogs.setParent(&form);
    if (!form.Form_Load()) {
        return 1;
    }
    form.show();
    return app.exec();
}
