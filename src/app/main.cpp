#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <iostream>

#include "app/command_line.h"
#include "app/qt_host.h"
#include "app/start_up.h"
#include "settings/print_settings.h"

namespace {

// Only Qt's critical and fatal messages reach stderr in runs without a window.
void quietMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << message.toStdString() << '\n';
}

vrel::ScreenSize primaryScreenSize() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    return {screen->size().width(), screen->size().height()};
}

}  // namespace

int main(int argc, char** argv) {
    app::CommandLine commandLine;
    try {
        commandLine.parse(argc, argv);
    } catch (const app::CommandLineError& error) {
        std::cerr << "velloquin: " << error.what() << "\nTry 'velloquin --help'.\n";
        return app::ExitNotPrinted;
    }
    const app::StartMode mode = app::startMode(commandLine);
    switch (mode) {
    case app::StartMode::Help: std::cout << app::helpText(); return app::ExitAllPrinted;
    case app::StartMode::Version: std::cout << "velloquin " VELLOQUIN_VERSION "\n"; return app::ExitAllPrinted;
    case app::StartMode::List: {
        vrel::PrintSettings settings;
        app::loadSettingsFor(mode, commandLine, nullptr, settings);
        app::StreamHost host(std::cerr);
        return app::listFiles(commandLine, settings, host, std::cout);
    }
    case app::StartMode::Direct:
    case app::StartMode::Window: break;
    }

    const app::DisplayEnvironment environment = app::DisplayEnvironment::current();
    const std::string platform = app::platformFor(mode, environment);
    if (!platform.empty()) qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platform));
    if (app::quietQtMessages(mode)) qInstallMessageHandler(quietMessageHandler);
    // Qt sees no arguments of the user: "-display" or "-style" are paths or switches of ours.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    const std::string platformName = QGuiApplication::platformName().toStdString();
    const vrel::ScreenSize screen = primaryScreenSize();
    vrel::PrintSettings settings;
    app::loadSettingsFor(mode, commandLine, app::screenMayJudgeSettings(platformName, screen) ? &screen : nullptr,
                         settings);

    app::QtPrinterSource printers;
    if (mode == app::StartMode::Direct) {
        app::QtHost host(platformName != "offscreen" && platformName != "minimal");
        return app::runDirect(commandLine, settings, host, printers);
    }
    app::QtHost host(false);
    host.fail("velloquin: the window is not part of this build; use --direct or --list (see --help)");
    return app::ExitNotPrinted;
}
