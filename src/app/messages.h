#pragma once

#include <string>
#include <vector>

namespace app {

// The texts the shell shows of its own. Each is kept once, here, and is
// rendered where it is shown, so that a translation can render it instead.
enum class MessageId {
    Success,             // a printed entry's result
    Unknown,             // an image size that could not be read
    FileCount,           // the status bar: %1 is the number of entries
    NoPrintableFiles,
    PrinterNotReady,
    JobHeld,             // the printer's queue is paused
    WindowCreateFailed,
    PrintPrepareFailed,
    ConfirmDelete,
    ConfirmClear,
    AddFailed,
    InvalidFileName,     // %1 is the path
    FolderUnreadable,    // %1 is the folder
    NotRegularFile,      // a device, FIFO or socket named as a file
    HelpMissing,         // %1 is the help file looked for
    HelpOpenFailed,      // %1 is the help file: no browser took it
    ErrorTitle,
    ConfirmTitle,
    WindowTitle,
    AddFilesTitle,
    Printing,            // progress: %1 index, %2 count, %3 name
    Registering,         // progress while files are registered
    PrintCancelled,
    ConfirmQuitPrinting, // the window is closed while a job prints
    // The command line: %1 is the switch as typed, without its dashes.
    SwitchNeedsValue,
    SwitchTakesNoValue,
    SwitchLayout,
    SwitchMargins,
    SwitchFontSize,
    SwitchCaptions,
    SwitchAlpha,
    SwitchPaper,
    OutputWithPrinter,
    SwitchIgnored,       // %1 is the argument as typed, dashes included
    TryHelp,
    Usage,
    Last = Usage,
};

// "%1", "%2"… in the text are replaced by `arguments` in order.
std::string messageText(MessageId id, const std::vector<std::string>& arguments = {});
// The text with its placeholders.
std::string messageTemplate(MessageId id);
const std::vector<MessageId>& allMessageIds();

}  // namespace app
