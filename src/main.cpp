#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <memory>

#include "app/command_line.h"
#include "app/messages.h"
#include "app/start_up.h"
#include "app/text_util.h"
#include "gui/main_window.h"
#include "gui/print_preview.h"
#include "gui/qt_host.h"
#include "gui/translations.h"
#include "print/jpeg_writer_lookup.h"
#include "print/qt_printer_source.h"
#include "settings/print_settings.h"
#include "vrel/error.h"
#include "vrel/private_temporary_folder.h"
#include "vrel/termination.h"

namespace {

// Only Qt's critical and fatal messages reach stderr in runs without a window.
void quietMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << message.toStdString() << '\n';
}

// The failure of a run that nothing else caught, in the program's words:
// its own message, or "an error occurred" with what the library said.
void reportUncaught(const vrel::Message& message) {
    const app::TextRenderer renderer(vrel::messageLanguage());
    std::cerr << "velloquin: " << app::foldLines(renderer.render(app::escapedForTerminal(message))) << std::endl;
}

vrel::ScreenSize primaryScreenSize() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    return {screen->size().width(), screen->size().height()};
}

}  // namespace

int run(int argc, char** argv) {
    // Without a folder of its own the program still runs; the libraries then use TMPDIR as given.
    vrel::usePrivateTemporaryFolder();
    gui::Translations translations(app::englishMessages());
    const app::TextRenderer& renderer = translations.renderer();
    app::CommandLine commandLine;
    try {
        commandLine.parse(argc, argv);
    } catch (const app::CommandLineError& error) {
        std::cerr << "velloquin: " << renderer.render(app::escapedForTerminal(error.text)) << '\n'
                  << renderer.render(app::Message(app::MessageId::TryHelp)) << '\n';
        return app::ExitNotPrinted;
    }
    for (const std::string& ignored : commandLine.ignoredSwitches)
        std::cerr << "velloquin: "
                  << renderer.render(app::escapedForTerminal(app::Message(app::MessageId::SwitchIgnored, {ignored})))
                  << '\n';
    const app::StartMode mode = app::startMode(commandLine);
    if (mode == app::StartMode::Window) {
        for (const std::string& unused : commandLine.oneRunSwitches)
            std::cerr << "velloquin: "
                      << renderer.render(
                             app::escapedForTerminal(app::Message(app::MessageId::SwitchNotForWindow, {unused})))
                      << '\n';
    }
    switch (mode) {
    case app::StartMode::Help:
    case app::StartMode::Version:
    case app::StartMode::List: {
        app::DescriptorOutput output(STDOUT_FILENO);
        std::ostream out(&output);
        app::StreamHost host(std::cerr, renderer);
        app::ExitStatus status = app::ExitAllPrinted;
        if (mode == app::StartMode::Help) {
            out << renderer.render(app::helpText());
        } else if (mode == app::StartMode::Version) {
            out << "velloquin " VELLOQUIN_VERSION "\n";
        } else {
            vrel::PrintSettings settings;
            app::loadSettingsFor(mode, commandLine, nullptr, settings);
            status = app::listFiles(commandLine, settings, host, out);
        }
        return app::standardOutputWritten(status, out, output, host);
    }
    case app::StartMode::Direct:
    case app::StartMode::Preview:
    case app::StartMode::Window: break;
    }

    const app::DisplayEnvironment environment = app::DisplayEnvironment::current();
    const std::string windowCreateFailed = renderer.render(app::Message(app::MessageId::WindowCreateFailed));
    // Without any display Qt would abort: the window cannot be made.
    const bool needsWindow = mode == app::StartMode::Window || mode == app::StartMode::Preview;
    if (needsWindow && !app::windowCanBeShown(environment, "?")) {
        std::cerr << windowCreateFailed << '\n';
        return app::ExitNotPrinted;
    }
    const std::string platform = app::platformFor(mode, environment);
    if (!platform.empty()) qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platform));
    // Until the display is known to be there, Qt's own words on a display it
    // cannot reach come before ours: the program's one line says it.
    qInstallMessageHandler(quietMessageHandler);
    // Qt sees no arguments of the user: "-display" or "-style" are paths or switches of ours.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    vrel::preferOwnJpegWriter();
    QApplication application(qtArgc, qtArgv);
    translations.install(application);
    const std::string platformName = QGuiApplication::platformName().toStdString();
    const vrel::ScreenSize screen = primaryScreenSize();
    vrel::PrintSettings settings;
    app::loadSettingsFor(mode, commandLine, app::screenMayJudgeSettings(platformName, screen) ? &screen : nullptr,
                         settings);

    if (mode == app::StartMode::Direct) {
        vrel::QtPrinterSource printers;
        gui::QtHost host(platformName != "offscreen" && platformName != "minimal", renderer);
        return app::runDirect(commandLine, settings, host, printers);
    }
    // The display named could not be reached: Qt fell back to drawing nowhere.
    if (!app::windowCanBeShown(environment, platformName)) {
        std::cerr << windowCreateFailed << '\n';
        return app::ExitNotPrinted;
    }
    if (!app::quietQtMessages(mode)) qInstallMessageHandler(nullptr);
    if (mode == app::StartMode::Preview) {
        gui::QtHost host(true, renderer);
        return gui::runPreviewAlone(commandLine.filePaths, settings, host);
    }
    gui::CMainWnd window(settings, renderer, translations.helpLanguage());
    // SIGINT, SIGTERM and SIGHUP end the window as a close would, settings saved.
    int wake[2] = {-1, -1};
    int endingSignal = 0;
    std::unique_ptr<QSocketNotifier> signalNotifier;
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
        signalNotifier = std::make_unique<QSocketNotifier>(wake[0], QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &window, [&] {
            unsigned char number = 0;
            if (::read(wake[0], &number, 1) != 1 || endingSignal != 0) return;
            endingSignal = number;
            window.endWithoutQuestions();
        });
        vrel::deferTerminationTo(wake[1]);
    }
    window.show();
    window.registerPaths(commandLine.filePaths);
    const int status = QApplication::exec();
    if (endingSignal != 0) vrel::endWithSignal(endingSignal);
    return status;
}

int main(int argc, char** argv) {
    vrel::installTerminationHandlers();
    try {
        return run(argc, argv);
    } catch (const vrel::Error& error) {
        reportUncaught(error.text);
    } catch (const std::exception& error) {
        reportUncaught(vrel::Message(vrel::MessageId::Generic, {}, error.what()));
    }
    return app::ExitNotPrinted;
}
