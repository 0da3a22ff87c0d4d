#pragma once

#include <memory>
#include <string>

#include "app/print_job.h"
#include "print/printer_source.h"

namespace vrel {
struct PrintSettings;
}  // namespace vrel

namespace app {

class CommandLine;
class FileList;
class Host;

// --output, else --printer, else the default printer.
vrel::PrinterChoice printerChoiceFromCommandLine(const CommandLine& commandLine);

// Prints the list on the chosen printer, or says the printer is not ready; a
// job left waiting in a paused queue is said to be held.
// Direct mode and the print-on-default-printer command both come here.
PrintOutcome printOnChoice(const vrel::PrinterChoice& choice, vrel::PrinterSource& printers, FileList& list,
                           const vrel::PrintSettings& settings, Host& host);

}  // namespace app
