#pragma once

#include <string>
#include <vector>

namespace app {

// Every kind the built-in decoders and the shipped modules read.
inline constexpr const char* readableFilePatterns =
    "*.BMP;*.PNG;*.JPG;*.JPEG;*.JPE;*.GIF;*.TIF;*.TIFF;*.HEIC;*.HEIF;*.AVIF;*.WEBP;*.SVG";

// One choice of the add-files dialog: its label and its ";"-separated patterns.
struct FileFilter {
    std::string label;
    std::string patterns;
};

// The add-files dialog's choices, the first one chosen at the start: every
// picture the program reads, the built-in kinds and `modulePatterns` (the
// ";"-separated patterns of the plug-in modules found), then each kind alone.
std::vector<FileFilter> addFilesFilters(const std::string& modulePatterns = {});

// The patterns of the modules in pluginFolders(), upper case, each once.
std::string modulePatterns();

}  // namespace app
