/*
 * Builds the program's errors: each constructor chooses a message for its code, hands over the
 * arguments, and ends in the protected Error constructor, which renders the message once and
 * stores it. Stream, file and image codes are offsets into a run of message ids, so both enums
 * must keep the same order; printer codes go through a switch. The category tells apart equal code
 * numbers of different classes.
 */
#include "vrel/error.h"

#include <utility>

namespace vrel {

namespace {

constexpr int32_t categoryError = 0;
constexpr int32_t categoryStream = 1;
constexpr int32_t categoryFile = 2;
constexpr int32_t categoryImage = 4;
constexpr int32_t categoryPrinter = 5;

// The message of code `code` of a class whose messages run from `first` to
// `last` in code order, with `arguments`. A code outside them is a caller's
// error: an empty text beats a crash.
Message byCode(MessageId first, MessageId last, int32_t code, std::vector<std::string> arguments = {}) {
    // Both ends count: if the ids ran from 20 to 33 there would be 14 codes, 13 giving id 33 and
    // 14 an empty message.
    const auto count = static_cast<int32_t>(last) - static_cast<int32_t>(first) + 1;
    if (code < 0 || code >= count) return Message();
    return Message(static_cast<MessageId>(static_cast<int32_t>(first) + code), std::move(arguments));
}

// A code not listed here counts as a general failure.
MessageId printerMessage(int32_t printCode) {
    switch (printCode) {
    case -5: return MessageId::PrinterNoMemory;
    case -4: return MessageId::PrinterNoDiskSpace;
    case -3:
    case -2: return MessageId::PrinterCancelled;
    default: return MessageId::PrinterFailed;
    }
}

}  // namespace

Error::Error(Message text, int32_t code) : Error(code, categoryError, std::move(text)) {}

Error::Error(std::string text) : Error(Message(MessageId::Literal, {std::move(text)})) {}

// Members are initialised in the order the class declares them, `message` before `text`, so
// render() reads the parameter before it is moved from; declaring `text` first would break that.
Error::Error(int32_t code, int32_t category, Message text)
    : code(code), category(category), message(render(text)), text(std::move(text)) {}

PrinterError::PrinterError(int32_t printCode) : Error(printCode, categoryPrinter, Message(printerMessage(printCode))) {}

PrinterError::PrinterError(int32_t printCode, const std::string& detail)
    : Error(printCode, categoryPrinter, Message(printerMessage(printCode), {}, detail)) {}

StreamError::StreamError(Code code) : StreamError(code, std::string()) {}

StreamError::StreamError(Code code, const std::string& name)
    : Error(code, categoryStream, byCode(MessageId::StreamOpenFailed, MessageId::StreamDecompressFailed, code, {name})),
      fileName(name) {}

FileError::FileError(Code code) : FileError(code, std::string()) {}

FileError::FileError(Code code, const std::string& name)
    : Error(code, categoryFile, byCode(MessageId::FileNotDirectory, MessageId::FileOutputForeignLink, code, {name})),
      fileName(name) {}

namespace {

Message imageMessage(int32_t code, std::vector<std::string> arguments = {}) {
    return byCode(MessageId::ImageCreateFailed, MessageId::ImageTooLarge, code, std::move(arguments));
}

}  // namespace

ImageError::ImageError(Code code) : Error(code, categoryImage, imageMessage(code)) {}

// The text serves twice, as message argument and as `fileName`.
ImageError::ImageError(Code code, const std::string& text)
    : Error(code, categoryImage, imageMessage(code, {text})), fileName(text) {}

ImageError::ImageError(Code code, int32_t number)
    : Error(code, categoryImage, imageMessage(code, {std::to_string(number)})), value(number) {}

ImageError::ImageError(Code code, int32_t width, int32_t height)
    : Error(code, categoryImage, imageMessage(code, {std::to_string(width), std::to_string(height)})),
      width(width),
      height(height) {}

}  // namespace vrel
