#pragma once

#include <memory>

#include "app/command_line.h"
#include "app/host.h"
#include "app/start_up.h"

namespace app {

// Every message on stderr, and in a message box as well when a real display
// is there to show it.
class QtHost : public StreamHost {
public:
    explicit QtHost(bool showBoxes);

    void warn(const std::string& message) override;
    void fail(const std::string& message) override;
    bool confirm(const std::string& message) override;
    void fileRefused(const std::string& path, const std::string& message) override;

private:
    bool showBoxes;
};

// The printer that the command line chose: a PDF file, a named CUPS printer
// or the CUPS default destination.
class QtPrinterSource : public PrinterSource {
public:
    explicit QtPrinterSource(const CommandLine& commandLine) : commandLine(commandLine) {}
    std::unique_ptr<vrel::PrintDevice> open() override;

private:
    const CommandLine& commandLine;
};

}  // namespace app
