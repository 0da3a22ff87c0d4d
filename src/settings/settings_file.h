#pragma once

#include <string>

#include "settings/print_settings.h"
#include "vrel/file.h"

namespace vrel {

inline constexpr int32_t SETTINGS_VERSION = 1;
inline constexpr const char* settingsFileName = "velloquin.dat";
// The most bytes of `acceptedFiles` that a settings file holds, in code page
// 932, one byte of its field being kept for the terminator.
inline constexpr size_t maxStoredAcceptedFilesBytes = PrintSettings::maxAcceptedFilesBytes - 1;

// The longest start of `text` (UTF-8) whose stored form fits the field, cut
// at a character boundary.
std::string fitStoredText(const std::string& text);

// velloquin.dat beside the executable when it is there (a portable install),
// otherwise in the user's configuration folder.
File settingsFile();

// The functions below read and write one file each; PrintSettings::load and
// save call them under the settings lock (settings/settings_lock.h).

// Fills `settings` from the file at `path`; a missing file or any damage
// gives the defaults. False when the file is there but could not be read
// (the system refused it): the defaults then stand in for settings that
// must not be written over.
bool loadSettings(PrintSettings& settings, const std::string& path, const ScreenSize* screen);
// Replaces the file at `path` as a whole, so a failed write leaves the old
// file as it was. Failures are silent.
void saveSettings(const PrintSettings& settings, const std::string& path);
// Replaces the file at `path` with `bytes` under the settings files' rules: a
// file the user made read-only stays, and a failed write leaves the old file
// (StreamError WriteFailed).
void replaceSettingsFile(const std::string& path, const std::string& bytes);

}  // namespace vrel
