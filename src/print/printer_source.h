#pragma once

#include <memory>
#include <string>

#include "print/paper.h"

namespace vrel {

class PrintDevice;

// Where a job prints, chosen without a dialog.
struct PrinterChoice {
    enum class Kind { DefaultPrinter, NamedPrinter, PdfFile };
    Kind kind = Kind::DefaultPrinter;
    std::string name;         // the printer's name or the PDF file's path
    Paper paper = Paper::A4;  // a PDF file's sheet
};

// Makes print devices; the window's print dialog makes its own.
class PrinterSource {
public:
    virtual ~PrinterSource() = default;
    // The device, or null when the printer is not ready.
    virtual std::unique_ptr<PrintDevice> open(const PrinterChoice& choice) = 0;
};

}  // namespace vrel
