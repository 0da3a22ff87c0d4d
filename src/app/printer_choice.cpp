/*
 * Picks where a run prints and starts the job there. A null device ends the job before PrintList
 * is called: the host is warned and the outcome comes back as stopped.
 */
#include "app/printer_choice.h"

#include "app/command_line.h"
#include "app/host.h"
#include "app/messages.h"
#include "print/print_device.h"

namespace app {

vrel::PrinterChoice printerChoiceFromCommandLine(const CommandLine& commandLine) {
    using Kind = vrel::PrinterChoice::Kind;
    // An output file wins over a printer name, and only this choice carries the paper.
    if (commandLine.outputFile) return {Kind::PdfFile, *commandLine.outputFile, commandLine.paper};
    if (commandLine.printerName) return {Kind::NamedPrinter, *commandLine.printerName};
    return {};
}

PrintOutcome printOnChoice(const vrel::PrinterChoice& choice, vrel::PrinterSource& printers, FileList& list,
                           const vrel::PrintSettings& settings, Host& host) {
    std::unique_ptr<vrel::PrintDevice> device = printers.open(choice);
    if (!device) {
        host.warn(Message(MessageId::PrinterNotReady));
        PrintOutcome outcome;
        outcome.stopped = true;
        return outcome;
    }
    return PrintList(list, settings, host, std::move(device));
}

}  // namespace app
