#pragma once

#include "print/printer_source.h"

namespace vrel {

// CUPS printers, the CUPS default destination and PDF files through Qt.
class QtPrinterSource : public PrinterSource {
public:
    std::unique_ptr<PrintDevice> open(const PrinterChoice& choice) override;
};

}  // namespace vrel
