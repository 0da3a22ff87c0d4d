#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/setting_overrides.h"
#include "print/paper.h"
#include "vrel/message.h"

namespace app {

// A switch with a bad or missing value; `what()` is the one-line report,
// naming the switch.
class CommandLineError : public std::runtime_error {
public:
    explicit CommandLineError(const vrel::Message& text) : std::runtime_error(vrel::render(text)), text(text) {}

    vrel::Message text;
};

// The process arguments: the paths to register, in order, and the switches.
// Switches begin with "-" or "--" ("/" begins a path); "--" ends the
// switches. Unknown switches are ignored, and kept for a warning.
class CommandLine {
public:
    // Splits the arguments and hands each to ParseParam; then checks that the
    // switches fit together. Throws CommandLineError.
    void parse(int argc, const char* const* argv);

    // One argument; for a switch, `text` is what follows its "-" or "--".
    // Throws CommandLineError for a known switch with a bad value.
    void ParseParam(const std::string& text, bool isSwitch, bool isLast);

    std::vector<std::string> filePaths;
    bool directMode = false;

    std::optional<std::string> outputFile;   // --output: a PDF file instead of a printer
    std::optional<std::string> printerName;  // --printer: a CUPS destination
    vrel::Paper paper = vrel::Paper::A4;     // --paper: the sheet of a PDF file
    bool listOnly = false;
    bool previewOnly = false;  // --preview: the print preview alone
    bool showHelp = false;
    bool showVersion = false;
    SettingOverrides overrides;
    // Unknown switches as typed ("-leaf.jpg"): perhaps files the user meant.
    std::vector<std::string> ignoredSwitches;
    // Switches for one print, preview or list, as typed: the window does not use them.
    std::vector<std::string> oneRunSwitches;

private:
    bool unknownSwitch_ = false;  // set by ParseParam for the switch at hand
};

// The text that --help prints.
vrel::Message helpText();

}  // namespace app
