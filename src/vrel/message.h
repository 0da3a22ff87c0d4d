#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vrel {

// Every text the program shows of its own. A failure or a notice travels as
// an id with its arguments; only the place that shows it (stderr, a list
// cell, a message box) renders it, once, in the user's language. Adding a
// message is one id here and its two texts in message.cpp.
enum class MessageId : int32_t {
    // The window, the list and the print job.
    Success,    // a printed entry's result
    Unknown,    // an image size that could not be read
    OtherKind,  // the kind of a file none of the built-in decoders reads by its name
    FileCount,  // the status bar: %1 is the number of entries
    NoPrintableFiles,
    PrinterNotReady,
    JobHeld,  // the printer's queue is paused
    WindowCreateFailed,
    PrintPrepareFailed,
    ConfirmDelete,
    ConfirmClear,
    AddFailed,
    InvalidFileName,  // %1 is the path
    FolderUnreadable,
    NotRegularFile,  // a device, FIFO or socket named as a file
    HelpMissing,     // %1 is the help file looked for
    HelpOpenFailed,  // %1 is the help file: no browser took it
    ErrorTitle,
    ConfirmTitle,
    WindowTitle,
    AddFilesTitle,
    Printing,     // progress: %1 index, %2 count, %3 name
    Registering,  // progress while files are registered: %1 name
    PrintCancelled,
    ConfirmQuitPrinting,  // the window is closed while a job prints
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
    SwitchIgnored,  // %1 is the argument as typed, dashes included
    TryHelp,
    Usage,

    // Errors by class, in the order of their codes (see error.h); a stream or
    // file error's %1 is the file's name, empty when there is none.
    StreamOpenFailed,
    StreamNotFound,
    StreamReadFailed,
    StreamOperationFailed,
    StreamInsufficientData,
    StreamSeekFailed,
    StreamWriteFailed,
    StreamNoOutputSpace,
    StreamNotSupported,
    StreamIoError,
    StreamInvalidStream,
    StreamCompressorInitFailed,
    StreamCompressFailed,
    StreamDecompressFailed,
    FileNotDirectory,
    FileCreateDirectoryFailed,
    FileRemoveDirectoryFailed,
    FileDeleteFileFailed,
    FileTempDirectoryFailed,
    FileNoParentDirectory,
    FileInvalidFileName,
    FileNotFile,
    FileOutputNotFile,
    FileOutputNotWritable,
    FileOutputIsInput,
    FileOutputForeignLink,  // %1 is the link
    ImageCreateFailed,
    ImageDrawFailed,
    ImageInvalidData,
    ImageInvalidParameter,
    ImageInvalidSize,        // %1 x %2
    ImageInvalidColorCount,  // %1 colours
    ImageNoPalette,
    ImageUnsupportedDepth,  // %1 bits
    ImageUnsupported,
    ImageDecodeFailed,
    ImageEncodeFailed,
    ImagePluginNotFound,  // %1 is the module's name
    ImagePluginInvalid,   // %1 is the module's name
    ImagePluginMismatch,
    ImageNoPluginCanDecode,
    ImageFormatMismatch,
    ImageInvalidImage,
    ImageTooLarge,
    // The print server's answers, by the spooler's codes.
    PrinterNoMemory,
    PrinterNoDiskSpace,
    PrinterCancelled,
    PrinterFailed,
    // The sheet cannot be laid out or drawn.
    CaptionTooLarge,
    MarginsTooLarge,
    CannotPrintImage,

    Generic,               // a failure the program has no words of its own for
    DecodeTookTooLong,     // a decoder stopped for the processor time it took
    SwitchNotForWindow,    // %1 is the switch as typed
    CharacterNotStorable,  // %1 is the character
    ColourProfileIgnored,  // an embedded profile that cannot be used
    ConversionFailed,      // a text that its code page cannot hold
    ImageSize,             // the image-size column: %1 x %2, %3 bits
    // Templates of captions, page headers and footers: %1 is where the
    // template was given ("--header: " on the command line, else nothing).
    TemplateUnknownField,  // %2 the name typed, %3 the fields allowed
    TemplateUnbalanced,
    TemplateControlCharacter,
    TemplateNotText,
    TemplateTooLong,  // %2 the most characters
    SwitchGap,
    SwitchSort,
    SwitchPicturePpi,
    GapTooLarge,         // %1 the least width of a cell in millimetres
    SettingsUnreadable,  // the settings stand at their defaults and are not saved
    // A plug-in module's helper process, not the picture, failed.
    PluginHelperNotStarted,
    PluginHelperFailed,
    Literal,  // %1 is a text from outside the program, shown as it is
    Last = Literal,
};

// What there is to show: the text of `id` with its "%1", "%2"… filled in by
// `arguments`, then, after a blank line, `detail` when there is one (a file
// and the system's own words, which stay as the system gave them).
struct Message {
    Message() = default;
    Message(MessageId id, std::vector<std::string> arguments = {}, std::string detail = {})
        : id(id), arguments(std::move(arguments)), detail(std::move(detail)) {}

    MessageId id = MessageId::Literal;
    std::vector<std::string> arguments;
    std::string detail;

    bool operator==(const Message&) const = default;
};

enum class Language { Japanese, English };

// The language of messages: English when the first of LC_ALL, LC_MESSAGES
// and LANG that is set begins with "en", Japanese (the program's own) otherwise.
Language messageLanguage(const char* lcAll, const char* lcMessages, const char* lang);
Language messageLanguage();

std::string render(const Message& message, Language language = Language::Japanese);
// The text of `id` with its placeholders.
std::string messageTemplate(MessageId id, Language language);
const std::vector<MessageId>& allMessageIds();

// Fills "%1"… with `arguments`, in the order of their numbers; a missing
// argument is empty, a surplus one unused.
std::string fillTemplate(const std::string& pattern, const std::vector<std::string>& arguments);

}  // namespace vrel
