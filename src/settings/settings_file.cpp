#include "settings/settings_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "settings/code_page.h"
#include "vrel/error.h"
#include "vrel/file_stream.h"
#include "vrel/output_file.h"
#include "vrel/path.h"
#include "vrel/system_calls.h"

namespace vrel {

namespace {

constexpr uint32_t acceptedFilesField = PrintSettings::maxAcceptedFilesBytes + 1;
// Files the program writes keep one byte of the field for the terminator, so
// that a reader never runs into the next field.
constexpr size_t largestStoredText = maxStoredAcceptedFilesBytes;

int32_t readInt(DataReadStream& stream) {
    unsigned char bytes[4];
    if (stream.read(bytes, 4) != 4) throw StreamError(StreamError::InsufficientData);
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

void appendInt(std::string& record, int32_t value) {
    auto bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) record.push_back(static_cast<char>(bits >> shift));
}

// Bit 0 first.
// clang-format off
constexpr uint8_t PrintSettings::*flagMembers[] = {
    &PrintSettings::decodeBmp,      &PrintSettings::decodePng,      &PrintSettings::decodeJpeg,
    &PrintSettings::decodeGif,      &PrintSettings::trimImages,     &PrintSettings::rotateImages,
    &PrintSettings::printFileNames, &PrintSettings::textOverImage,  &PrintSettings::showToolBar,
    &PrintSettings::keepAfterPrint, &PrintSettings::showImageSize,
};
// clang-format on

int32_t flagWord(const PrintSettings& settings) {
    uint32_t word = 0;
    for (size_t bit = 0; bit < std::size(flagMembers); ++bit) {
        if (settings.*flagMembers[bit] != 0) word |= 1u << bit;
    }
    return static_cast<int32_t>(word);
}

void spreadFlagWord(PrintSettings& settings, int32_t value) {
    auto word = static_cast<uint32_t>(value);
    for (size_t bit = 0; bit < std::size(flagMembers); ++bit) settings.*flagMembers[bit] = (word >> bit) & 1u;
}

// The stored form of the text. A character the code page lacks is stored as
// "?" rather than losing the save.
std::string storedText(const std::string& text) {
    std::optional<std::string> bytes = utf8ToCp932Replacing(fitStoredText(text));
    if (!bytes) throw Error(Message(MessageId::ConversionFailed));
    return *bytes;
}

}  // namespace

std::string fitStoredText(const std::string& text) {
    std::string utf8 = text;
    // Every character takes at least one stored byte, so characters beyond
    // the field's length can never fit.
    size_t characters = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && ++characters > largestStoredText) {
            utf8.resize(i);
            break;
        }
    }
    while (true) {
        std::optional<std::string> bytes = utf8ToCp932Replacing(utf8);
        if (!bytes || bytes->size() <= largestStoredText) return utf8;
        // Drop the last character: its continuation bytes, then its first byte.
        while (!utf8.empty() && (static_cast<unsigned char>(utf8.back()) & 0xC0) == 0x80) utf8.pop_back();
        if (!utf8.empty()) utf8.pop_back();
    }
}

namespace {

std::string configFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return combinePath(xdg, "velloquin");
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') throw FileError(FileError::InvalidFileName, settingsFileName);
    return combinePath(combinePath(home, ".config"), "velloquin");
}

}  // namespace

File settingsFile() {
    // Without /proc the executable's folder is unknown: no portable install then.
    try {
        File beside = fileBesideExecutable(settingsFileName);
        struct stat info;
        if (::stat(beside.fullPath().c_str(), &info) == 0 && S_ISREG(info.st_mode)) return beside;
    } catch (const FileError&) {
    }
    return File(combinePath(configFolder(), settingsFileName), false);
}

bool loadSettings(PrintSettings& settings, const std::string& path, const ScreenSize* screen) {
    settings.setDefaults();
    try {
        File file(path);
        // A FIFO or a device is never opened: an idle writer would hold the run.
        struct stat info;
        if (::stat(file.fullPath().c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR;
        if (!S_ISREG(info.st_mode)) return true;
        FileReadStream stream(file, ReadLock::None);
        int32_t version = readInt(stream);
        if (version != 0 && version != 1) return true;
        PrintSettings read;
        read.windowWidth = readInt(stream);
        read.windowHeight = readInt(stream);
        for (int32_t& width : read.columnWidths) width = readInt(stream);
        read.layoutIndex = readInt(stream);
        spreadFlagWord(read, readInt(stream));
        char field[acceptedFilesField] = {};
        stream.readString(field, PrintSettings::maxAcceptedFilesBytes);
        // A byte that is not CP932 costs only this field its stored value.
        if (std::optional<std::string> text = cp932ToUtf8(std::string_view(field, std::strlen(field))))
            read.acceptedFiles = *text;
        read.fontSize = readInt(stream);
        read.marginLeftMm = readInt(stream);
        read.marginRightMm = readInt(stream);
        read.marginTopMm = readInt(stream);
        read.marginBottomMm = readInt(stream);
        if (version == 1) read.alphaMode = readInt(stream);
        // The screen judges only the window's size, which exists to keep the
        // window on it: a record saved on a larger screen keeps everything else.
        if (screen && (read.windowWidth > screen->width || read.windowHeight > screen->height)) {
            read.windowWidth = PrintSettings().windowWidth;
            read.windowHeight = PrintSettings().windowHeight;
        }
        if (read.isValid(nullptr)) settings = read;
        return true;
    } catch (const StreamError& error) {
        settings.setDefaults();
        // A short file is damage; a refused open or a failed read is not the file's fault.
        return error.code != StreamError::OpenFailed && error.code != StreamError::ReadFailed;
    } catch (const Error&) {
        settings.setDefaults();
        return true;
    }
}

void replaceSettingsFile(const std::string& path, const std::string& bytes) {
    File target(path, true);
    struct stat info;
    bool exists = ::stat(target.fullPath().c_str(), &info) == 0;
    // A file the user made read-only stays as it is.
    if (exists && (!S_ISREG(info.st_mode) || (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)) return;
    if (exists && ::access(target.fullPath().c_str(), W_OK) != 0) return;

    // Written whole beside the file and renamed over it: a run stopped
    // half-way, a full disk or another run saving at the same moment leaves
    // the old file or the new one, never a mix and nothing stray. A linked
    // settings file (dotfiles often are) is replaced where it lives, so the
    // link survives; the new file keeps the old one's permissions.
    OutputFile output(target.fullPath());
    int error = output.open();
    if (error == 0) error = writeAll(output.descriptor(), bytes.data(), bytes.size());
    if (error == 0) error = output.commit();
    if (error != 0) throw StreamError(StreamError::WriteFailed, target.fullPath());
}

void saveSettings(const PrintSettings& settings, const std::string& path) {
    const std::string text = storedText(settings.acceptedFiles);
    std::string record;
    appendInt(record, SETTINGS_VERSION);
    appendInt(record, settings.windowWidth);
    appendInt(record, settings.windowHeight);
    for (int32_t width : settings.columnWidths) appendInt(record, width);
    appendInt(record, settings.layoutIndex);
    appendInt(record, flagWord(settings));
    record.append(text.c_str(), text.size() + 1);
    appendInt(record, settings.fontSize);
    appendInt(record, settings.marginLeftMm);
    appendInt(record, settings.marginRightMm);
    appendInt(record, settings.marginTopMm);
    appendInt(record, settings.marginBottomMm);
    appendInt(record, settings.alphaMode);
    replaceSettingsFile(path, record);
}

}  // namespace vrel
