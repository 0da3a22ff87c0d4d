#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/file_list.h"
#include "app/standard_output.h"

namespace vrel {
struct PrintSettings;
class PrinterSource;
struct ScreenSize;
}  // namespace vrel

namespace app {

class CommandLine;
class Host;

// Exit statuses of a run without the window.
enum ExitStatus : int {
    ExitAllPrinted = 0,
    ExitSomeFailed = 1,  // the job ran, one or more files did not print
    ExitNotPrinted = 2,  // nothing to print, no printer, printer failure, bad switch
};

enum class StartMode { Window, Direct, Preview, List, Help, Version };

StartMode startMode(const CommandLine& commandLine);

// What the process was started with, as far as Qt's choice of platform goes.
struct DisplayEnvironment {
    bool platformChosen = false;  // QT_QPA_PLATFORM is set: the user's choice stands
    bool x11 = false;             // DISPLAY
    bool wayland = false;         // WAYLAND_DISPLAY

    static DisplayEnvironment current();
};

// The QT_QPA_PLATFORM to set before Qt starts, or empty to leave it alone.
// Runs without a window print on the offscreen platform when no display
// can be had; the window falls back to offscreen only so that a display
// that cannot be reached ends in our own message, never in an abort.
std::string platformFor(StartMode mode, const DisplayEnvironment& environment);
// Whether the window can be shown on the platform Qt ended up with.
bool windowCanBeShown(const DisplayEnvironment& environment, const std::string& platformName);
// Whether the screen may bound the saved window size: only a real one that reports its size.
bool screenMayJudgeSettings(const std::string& platformName, const vrel::ScreenSize& screen);
// Qt's notes about the session would bury the one-line reports of runs without a window.
bool quietQtMessages(StartMode mode);
// Settings for the mode: the command line's one-run switches apply to runs
// without the window only, since the window saves what it shows.
void loadSettingsFor(StartMode mode, const CommandLine& commandLine, const vrel::ScreenSize* screen,
                     vrel::PrintSettings& settings);

// Registers `paths` in order, folders expanded. A path that names nothing is
// told to the host when `reportMissing` (the command line of a run without
// the window) and skipped silently otherwise.
RegistrationCounts registerPaths(const std::vector<std::string>& paths, FileList& list, Host& host, bool reportMissing);

// Direct mode: registers the arguments and prints them once; nothing is saved.
// Settings that could not be read are said first and make the status 1 at best, as in listFiles.
ExitStatus runDirect(const CommandLine& commandLine, const vrel::PrintSettings& settings, Host& host,
                     vrel::PrinterSource& printers);

// --list: the rows that would be printed, one tab-separated line each (name,
// kind, size, image size, path); nothing is printed.
ExitStatus listFiles(const CommandLine& commandLine, const vrel::PrintSettings& settings, Host& host,
                     std::ostream& out);

// What a run wrote to `out` (a list, the help, through `output`) must have
// got there: a write that failed (a full disk, a closed descriptor) turns
// `status` into ExitNotPrinted, with the system's reason through `host`. A
// closed pipe never gets here: SIGPIPE ends the run first, as it ends other tools.
ExitStatus standardOutputWritten(ExitStatus status, std::ostream& out, const DescriptorOutput& output, Host& host);

}  // namespace app
