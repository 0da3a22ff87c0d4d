#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <iostream>

#include "app/command_line.h"
#include "app/qt_host.h"
#include "app/start_up.h"
#include "settings/print_settings.h"
#include "vrel/temporary_file.h"

namespace {

// stderr carries the program's own report, one line per failure; Qt's
// notes about the session (a missing runtime folder, font fallbacks) would
// only bury it. Qt's critical and fatal messages still go through.
void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << message.toStdString() << '\n';
}

bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

int main(int argc, char** argv) {
    vrel::installCleanupSignalHandlers();
    app::CommandLine commandLine;
    try {
        commandLine.parse(argc, argv);
    } catch (const app::CommandLineError& error) {
        std::cerr << "velloquin: " << error.what() << "\nTry 'velloquin --help'.\n";
        return app::ExitNotPrinted;
    }
    if (commandLine.showHelp) {
        std::cout << app::helpText();
        return app::ExitAllPrinted;
    }
    if (commandLine.showVersion) {
        std::cout << "velloquin " VELLOQUIN_VERSION "\n";
        return app::ExitAllPrinted;
    }

    vrel::PrintSettings settings;
    if (commandLine.listOnly) {
        settings.load(nullptr);
        commandLine.overrides.applyTo(settings);
        app::StreamHost host(std::cerr);
        return app::listFiles(commandLine, settings, host, std::cout);
    }

    // Without a display Qt still needs a platform for fonts and painting.
    if (!environmentSet("QT_QPA_PLATFORM")) {
        if (!environmentSet("DISPLAY") && !environmentSet("WAYLAND_DISPLAY")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        } else if (commandLine.directMode) {
            // A display that cannot be reached (a stale DISPLAY over ssh, say)
            // must not stop a print that needs no window.
            qputenv("QT_QPA_PLATFORM", environmentSet("WAYLAND_DISPLAY") ? "wayland;xcb;offscreen" : "xcb;offscreen");
        }
    }
    // Qt sees no arguments of the user: "-display" or "-style" are paths or switches of ours.
    qInstallMessageHandler(quietQtMessages);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    const QString platform = QGuiApplication::platformName();
    const bool realScreen = platform != "offscreen" && platform != "minimal";

    // An offscreen screen is not the user's: it must not bound the saved window size.
    vrel::ScreenSize screen;
    if (realScreen && QGuiApplication::primaryScreen()) {
        QSize size = QGuiApplication::primaryScreen()->size();
        screen = {size.width(), size.height()};
    }
    // A screen that reports no size cannot judge the saved window size either.
    const bool screenKnown = realScreen && screen.width > 0 && screen.height > 0;
    settings.load(screenKnown ? &screen : nullptr);
    commandLine.overrides.applyTo(settings);

    app::QtHost host(realScreen);
    if (!commandLine.directMode) {
        host.fail("velloquin: the window is not part of this build; use --direct or --list (see --help)");
        return app::ExitNotPrinted;
    }
    app::QtPrinterSource printers(commandLine);
    return app::runDirect(commandLine, settings, host, printers);
}
