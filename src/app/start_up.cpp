/*
 * Decides how a run starts and carries out the runs that need no window. The switches give a
 * StartMode, which settles the Qt platform and whether one-run overrides reach the settings.
 * runDirect and listFiles both register the paths in a FileList first and then print or list it,
 * turning what went wrong into an exit status. standardOutputWritten comes last, because a failed
 * write can overrule that status.
 */
#include "app/start_up.h"

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/file_list.h"
#include "app/host.h"
#include "app/messages.h"
#include "app/print_job.h"
#include "app/printer_choice.h"
#include "app/text_util.h"
#include "settings/print_settings.h"
#include "vrel/error.h"
#include "vrel/output_file.h"

namespace app {

namespace {

// A variable that is set but empty counts as not set.
bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// The output is checked before anything is printed: a target that is not a
// writable file, or that is one of the files to print, stops the run with
// nothing touched.
bool outputTargetAccepted(const std::string& target, const FileList& list, Host& host) {
    // The inputs come from the list, not the command line, so files found inside folders are
    // protected from being overwritten too.
    std::vector<std::string> inputs;
    for (size_t index = 0; index < list.count(); ++index) inputs.push_back(list.at(index).path);
    try {
        vrel::checkOutputTarget(target, inputs);
        return true;
    } catch (const vrel::FileError& error) {
        // That message names the link it refuses, which may lie beyond the target.
        if (error.code == vrel::FileError::OutputForeignLink) {
            host.warn(error.text);
            return false;
        }
        // The text is built afresh from the error code alone, as the path is handed to the host
        // separately.
        host.fileRefused(target, vrel::FileError(static_cast<vrel::FileError::Code>(error.code)).text);
        return false;
    }
}

}  // namespace

// The order of the tests is the precedence: with both the list and direct switches given, the run
// only lists and prints nothing.
StartMode startMode(const CommandLine& commandLine) {
    if (commandLine.showHelp) return StartMode::Help;
    if (commandLine.showVersion) return StartMode::Version;
    if (commandLine.listOnly) return StartMode::List;
    if (commandLine.previewOnly) return StartMode::Preview;
    if (commandLine.directMode) return StartMode::Direct;
    return StartMode::Window;
}

DisplayEnvironment DisplayEnvironment::current() {
    return {environmentSet("QT_QPA_PLATFORM"), environmentSet("DISPLAY"), environmentSet("WAYLAND_DISPLAY")};
}

// Qt tries the platforms in a semicolon-separated list from left to right, so with both displays
// set Wayland is tried first, then X11, then offscreen.
std::string platformFor(StartMode mode, const DisplayEnvironment& environment) {
    if (environment.platformChosen) return {};
    switch (mode) {
    case StartMode::Direct:
    case StartMode::List:
        if (!environment.x11 && !environment.wayland) return "offscreen";
        // A display that cannot be reached (a stale DISPLAY over ssh, say)
        // must not stop a print that needs no window.
        return environment.wayland ? "wayland;xcb;offscreen" : "xcb;offscreen";
    case StartMode::Window:
    case StartMode::Preview:
        // Without a display, Qt is left to its own choice here, unlike the modes above, which can
        // do their work offscreen.
        if (!environment.x11 && !environment.wayland) return {};
        return environment.wayland ? "wayland;xcb;offscreen" : "xcb;offscreen";
    case StartMode::Help:
    case StartMode::Version: break;
    }
    return {};
}

// A platform the user chose is accepted under any non-empty name, even "offscreen". Otherwise
// ending up on offscreen or minimal means that no display was reached.
bool windowCanBeShown(const DisplayEnvironment& environment, const std::string& platformName) {
    if (environment.platformChosen) return !platformName.empty();
    if (!environment.x11 && !environment.wayland) return false;
    return platformName != "offscreen" && platformName != "minimal" && !platformName.empty();
}

bool screenMayJudgeSettings(const std::string& platformName, const vrel::ScreenSize& screen) {
    const bool realScreen = platformName != "offscreen" && platformName != "minimal";
    return realScreen && screen.width > 0 && screen.height > 0;
}

bool quietQtMessages(StartMode mode) { return mode == StartMode::Direct || mode == StartMode::List; }

void loadSettingsFor(StartMode mode, const CommandLine& commandLine, const vrel::ScreenSize* screen,
                     vrel::PrintSettings& settings) {
    // Loading must come first, or the loaded values would replace the overrides.
    settings.load(screen);
    if (mode != StartMode::Window) commandLine.overrides.applyTo(settings);
}

RegistrationCounts registerPaths(const std::vector<std::string>& paths, FileList& list, Host& host,
                                 bool reportMissing) {
    RegistrationCounts counts;
    for (const std::string& path : paths) {
        RegistrationCounts one = list.AddPath(path);
        // A name typed on the command line that names nothing is a mistake
        // worth a line (a dropped file that vanished is not).
        if (one.missing > 0 && reportMissing) host.pathMissing(path);
        counts += one;
        // Tested after the addition, so the counts of the path that was cancelled are part of the
        // total.
        if (counts.cancelled) break;
    }
    return counts;
}

ExitStatus runDirect(const CommandLine& commandLine, const vrel::PrintSettings& settings, Host& host,
                     vrel::PrinterSource& printers) {
    if (settings.readFailed) host.warn(Message(MessageId::SettingsUnreadable));
    // No list is shown: reading the image sizes would be work for nothing.
    vrel::PrintSettings listing = settings;
    // Changed in a copy, so the job below still prints with the caller's settings.
    listing.showImageSize = 0;
    FileList list(listing, host);
    RegistrationCounts counts = registerPaths(commandLine.filePaths, list, host, true);
    // This has to follow registration, since the check compares the target with the registered
    // files, and precede printing, which would write to it.
    if (commandLine.outputFile && !outputTargetAccepted(*commandLine.outputFile, list, host)) return ExitNotPrinted;
    if (list.count() == 0) {
        host.warn(Message(MessageId::NoPrintableFiles));
        return ExitNotPrinted;
    }
    PrintOutcome outcome = printOnChoice(printerChoiceFromCommandLine(commandLine), printers, list, settings, host);
    // A job that printed nothing is not a partial success: 3 printed and 1 failed gives
    // ExitSomeFailed, 0 printed and 4 failed gives ExitNotPrinted.
    if (outcome.stopped || outcome.cancelled || outcome.printed == 0) return ExitNotPrinted;
    if (outcome.failed > 0 || counts.failures() > 0 || counts.missing > 0 || !commandLine.ignoredSwitches.empty() ||
        settings.readFailed)
        return ExitSomeFailed;
    return ExitAllPrinted;
}

ExitStatus listFiles(const CommandLine& commandLine, const vrel::PrintSettings& settings, Host& host,
                     std::ostream& out) {
    if (settings.readFailed) host.warn(Message(MessageId::SettingsUnreadable));
    // The sizes are read once every file is registered, all at once on every core.
    vrel::PrintSettings listing = settings;
    listing.showImageSize = 0;
    FileList list(listing, host);
    RegistrationCounts counts = registerPaths(commandLine.filePaths, list, host, true);
    list.fillEmptyImageSizes();
    for (size_t index = 0; index < list.count(); ++index) {
        const FileEntry& entry = list.at(index);
        // File names can contain tabs and newlines, which would break a row apart, so name and
        // path go through escapeListField.
        out << escapeListField(entry.name) << '\t' << entry.kindText << '\t' << entry.sizeText << '\t'
            << entry.imageSize << '\t' << escapeListField(entry.path) << '\n';
    }
    out.flush();
    // An empty list is not a failure in itself: it writes no rows and can still return
    // ExitAllPrinted.
    const bool anyFailed =
        counts.failures() > 0 || counts.missing > 0 || !commandLine.ignoredSwitches.empty() || settings.readFailed;
    return anyFailed ? ExitSomeFailed : ExitAllPrinted;
}

ExitStatus standardOutputWritten(ExitStatus status, std::ostream& out, const DescriptorOutput& output, Host& host) {
    // Text may still sit in the buffer, so the error is known only after this flush.
    out.flush();
    if (output.error() == 0) return status;
    host.warn(Message(MessageId::StreamWriteFailed, {std::strerror(output.error())}));
    return ExitNotPrinted;
}

}  // namespace app
