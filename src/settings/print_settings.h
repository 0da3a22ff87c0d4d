#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "settings/sheet_options.h"

namespace vrel {

enum AlphaMode : int32_t { AlphaIgnore = 0, AlphaOverWhite = 1, AlphaOverBlack = 2 };

struct ScreenSize {
    int32_t width = 0;
    int32_t height = 0;
};

// Every choice of the user that survives a restart.
struct PrintSettings {
    // Stored text limit in code-page-932 bytes, terminator excluded.
    static constexpr size_t maxAcceptedFilesBytes = 260;
    static constexpr const char* defaultAcceptedFiles = "*.BMP;*.PNG;*.JPG;*.JPEG;*.GIF";

    int32_t windowWidth = 320;
    int32_t windowHeight = 195;
    // name, kind, result, path, size, image size
    std::array<int32_t, 6> columnWidths{130, 42, 200, 200, 50, 90};
    int32_t marginLeftMm = 0;
    int32_t marginRightMm = 0;
    int32_t marginTopMm = 0;
    int32_t marginBottomMm = 0;
    uint8_t decodeBmp = 1;
    uint8_t decodePng = 1;
    uint8_t decodeJpeg = 1;
    uint8_t decodeGif = 1;
    uint8_t trimImages = 0;
    uint8_t rotateImages = 1;
    uint8_t printFileNames = 0;
    uint8_t textOverImage = 0;
    uint8_t showToolBar = 1;
    uint8_t keepAfterPrint = 0;
    uint8_t showImageSize = 0;
    std::string acceptedFiles = defaultAcceptedFiles;  // UTF-8 in memory
    int32_t layoutIndex = 0;
    int32_t fontSize = 8;
    int32_t alphaMode = AlphaOverWhite;
    // Kept in a file of their own (velloquin-sheet.ini), not in the record.
    SheetOptions sheet;
    // Set by load() when the settings could not be read (another run held
    // them too long, the system refused a file): what stands in for them is
    // never saved over them. Not stored.
    bool readFailed = false;

    void setDefaults();
    // Without a screen (headless) the window size is bounded by nothing.
    bool isValid(const ScreenSize* screen) const;
    // Reads the settings file and the sheet options beside it under the
    // settings lock, waiting briefly for a save by another run; any damage
    // gives the defaults, silently. Settings that could not be read give the
    // defaults and readFailed.
    void load(const ScreenSize* screen);
    // Writes the settings file, and the sheet options where they differ from
    // the defaults or their file exists, under the settings lock; failures are
    // silent and leave the old files. Nothing is written after a failed read.
    void save() const;
};

}  // namespace vrel
