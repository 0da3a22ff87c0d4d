#include "settings/print_settings.h"

#include <sys/stat.h>

#include "settings/settings_file.h"
#include "vrel/error.h"

namespace vrel {

void PrintSettings::setDefaults() { *this = PrintSettings(); }

bool PrintSettings::isValid(const ScreenSize* screen) const {
    if (windowWidth <= 0 || (screen && windowWidth > screen->width)) return false;
    if (windowHeight <= 0 || (screen && windowHeight > screen->height)) return false;
    for (int32_t width : columnWidths) {
        if (width < 0) return false;
    }
    if (layoutIndex < 0 || layoutIndex > 6) return false;
    if (acceptedFiles.empty() || acceptedFiles.front() == '\0') return false;
    if (fontSize < 1 || fontSize > 16) return false;
    for (int32_t margin : {marginLeftMm, marginRightMm, marginTopMm, marginBottomMm}) {
        if (margin < 0 || margin > 30) return false;
    }
    return alphaMode >= AlphaIgnore && alphaMode <= AlphaOverBlack;
}

void PrintSettings::load(const ScreenSize* screen) {
    setDefaults();
    try {
        loadSettings(*this, settingsFile().fullPath(), screen);
    } catch (const Error&) {
        setDefaults();
    }
    try {
        sheet = loadSheetOptions(sheetOptionsFile().fullPath());
    } catch (const Error&) {
        sheet = SheetOptions();
    }
}

void PrintSettings::save() const {
    try {
        saveSettings(*this, settingsFile().fullPath());
    } catch (const Error&) {
        // Saving never bothers the user; the old file stays as it was.
    }
    try {
        // A user who never changed a sheet option gets no file for them.
        const std::string path = sheetOptionsFile().fullPath();
        struct stat info;
        if (sheet != SheetOptions() || ::lstat(path.c_str(), &info) == 0) saveSheetOptions(sheet, path);
    } catch (const Error&) {
    }
}

}  // namespace vrel
