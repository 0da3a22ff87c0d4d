#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "vrel/message.h"

namespace vrel {

// Every failure of the program. An error carries what happened as data
// (`text`: a message id and its arguments), which the place that shows it
// renders in the user's language, and `message`, the same rendered in the
// program's own language.
class Error : public std::exception {
public:
    enum GeneralCode : int32_t { ConversionFailed = 0, Overflow = 1, Generic = 2 };

    explicit Error(Message text, int32_t code = Generic);
    // A text from outside the program (a module's, a library's), shown as it is.
    explicit Error(std::string text);
    Error(const Error&) = default;
    Error& operator=(const Error&) = default;

    const char* what() const noexcept override { return message.c_str(); }

    int32_t code = Generic;
    int32_t category = 0;
    std::string message;
    Message text;

protected:
    Error(int32_t code, int32_t category, Message text);
};

class PrinterError : public Error {
public:
    explicit PrinterError(int32_t printCode);
    // The spooler's text, then a blank line and `detail` (the file and the
    // system's reason) when there is one.
    PrinterError(int32_t printCode, const std::string& detail);
};

class StreamError : public Error {
public:
    enum Code : int32_t {
        OpenFailed = 0,
        NotFound = 1,
        ReadFailed = 2,
        OperationFailed = 3,
        InsufficientData = 4,
        SeekFailed = 5,
        WriteFailed = 6,
        NoOutputSpace = 7,
        NotSupported = 8,
        IoError = 9,
        InvalidStream = 10,
        CompressorInitFailed = 11,
        CompressFailed = 12,
        DecompressFailed = 13,
    };

    explicit StreamError(Code code);
    StreamError(Code code, const std::string& name);

    std::string fileName;
};

class FileError : public Error {
public:
    enum Code : int32_t {
        NotDirectory = 0,
        CreateDirectoryFailed = 1,
        RemoveDirectoryFailed = 2,
        DeleteFileFailed = 3,
        TempDirectoryFailed = 4,
        NoParentDirectory = 5,
        InvalidFileName = 6,
        NotFile = 7,
        // Refusals of an output target; nothing has been written when they are raised.
        OutputNotFile = 8,
        OutputNotWritable = 9,
        OutputIsInput = 10,
        OutputForeignLink = 11,  // a link of another user in a shared sticky folder
    };

    explicit FileError(Code code);
    FileError(Code code, const std::string& name);

    std::string fileName;
};

class ImageError : public Error {
public:
    enum Code : int32_t {
        CreateFailed = 0,
        DrawFailed = 1,
        InvalidData = 2,
        InvalidParameter = 3,
        InvalidSize = 4,
        InvalidColorCount = 5,
        NoPalette = 6,
        UnsupportedDepth = 7,
        Unsupported = 8,
        DecodeFailed = 9,
        EncodeFailed = 10,
        PluginNotFound = 11,
        PluginInvalid = 12,
        PluginMismatch = 13,
        NoPluginCanDecode = 14,
        FormatMismatch = 15,
        InvalidImage = 16,
        TooLarge = 17,
    };

    explicit ImageError(Code code);
    ImageError(Code code, const std::string& text);
    ImageError(Code code, int32_t number);
    ImageError(Code code, int32_t width, int32_t height);

    std::string fileName;
    int32_t value = 0;
    int32_t width = 0;
    int32_t height = 0;
};

}  // namespace vrel
