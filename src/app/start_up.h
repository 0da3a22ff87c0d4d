#pragma once

#include <iosfwd>
#include <memory>

namespace vrel {
class PrintDevice;
struct PrintSettings;
}  // namespace vrel

namespace app {

class CommandLine;
class FileList;
class Host;

// Exit statuses of a run without the window.
enum ExitStatus : int {
    ExitAllPrinted = 0,
    ExitSomeFailed = 1,   // the job ran, one or more files did not print
    ExitNotPrinted = 2,   // nothing to print, no printer, printer failure, bad switch
};

// Where a run without the window prints: the default printer, a named one
// or a PDF file, as the command line chose.
class PrinterSource {
public:
    virtual ~PrinterSource() = default;
    // The device, or null when the printer is not ready.
    virtual std::unique_ptr<vrel::PrintDevice> open() = 0;
};

// Registers every path of the command line, in order: folders expanded,
// missing paths and other failures reported to `host` (the list's host).
void registerPaths(const CommandLine& commandLine, FileList& list, Host& host);

// Direct mode: registers the arguments and prints them once; nothing is saved.
ExitStatus runDirect(const CommandLine& commandLine, const vrel::PrintSettings& settings, Host& host,
                     PrinterSource& printers);

// --list: the rows that would be printed, one tab-separated line each (name,
// kind, size, image size, path); nothing is printed.
ExitStatus listFiles(const CommandLine& commandLine, const vrel::PrintSettings& settings, Host& host,
                     std::ostream& out);

}  // namespace app
