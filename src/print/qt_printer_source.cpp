/*
 * Opens the Qt device that a printer choice names. Any Error thrown while the device is set up
 * becomes a null pointer here, so a caller must test the result before using it.
 */
#include "print/qt_printer_source.h"

#include "print/qt_print_device.h"
#include "vrel/error.h"

namespace vrel {

std::unique_ptr<PrintDevice> QtPrinterSource::open(const PrinterChoice& choice) {
    try {
        switch (choice.kind) {
        case PrinterChoice::Kind::PdfFile: return QtPrintDevice::forPdf(choice.name, choice.paper);
        case PrinterChoice::Kind::NamedPrinter: return QtPrintDevice::forPrinter(choice.name);
        case PrinterChoice::Kind::DefaultPrinter: break;
        }
        return QtPrintDevice::forPrinter(std::string());
    } catch (const Error&) {
        return nullptr;
    }
}

}  // namespace vrel
