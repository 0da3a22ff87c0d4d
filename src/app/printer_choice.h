#pragma once

#include <memory>
#include <string>

#include "app/print_job.h"
#include "print/paper.h"

namespace vrel {
class PrintDevice;
struct PrintSettings;
}  // namespace vrel

namespace app {

class CommandLine;
class FileList;
class Host;

// Where a job prints, chosen without a dialog.
struct PrinterChoice {
    enum class Kind { DefaultPrinter, NamedPrinter, PdfFile };
    Kind kind = Kind::DefaultPrinter;
    std::string name;  // the printer's name or the PDF file's path
    vrel::Paper paper = vrel::Paper::A4;  // a PDF file's sheet

    // --output, else --printer, else the default printer.
    static PrinterChoice fromCommandLine(const CommandLine& commandLine);
};

// Makes print devices; the window's print dialog makes its own.
class PrinterSource {
public:
    virtual ~PrinterSource() = default;
    // The device, or null when the printer is not ready.
    virtual std::unique_ptr<vrel::PrintDevice> open(const PrinterChoice& choice) = 0;
    // Whether the chosen printer's queue is paused: it accepts jobs and holds them.
};

// Prints the list on the chosen printer, or says the printer is not ready; a
// job left waiting in a paused queue is said to be held.
// Direct mode and the print-on-default-printer command both come here.
PrintOutcome printOnChoice(const PrinterChoice& choice, PrinterSource& printers, FileList& list,
                           const vrel::PrintSettings& settings, Host& host);

}  // namespace app
