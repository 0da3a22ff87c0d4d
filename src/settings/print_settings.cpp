#include "settings/print_settings.h"

#include <sys/stat.h>

#include "settings/settings_file.h"
#include "settings/settings_lock.h"
#include "vrel/error.h"
#include "vrel/file.h"
#include "vrel/path.h"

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
        const std::string path = settingsFile().fullPath();
        const SettingsLock lock(removeFileSpec(path), SettingsLock::Use::Read);
        bool read = !lock.busy() && loadSettings(*this, path, screen);
        if (read) {
            // Read under the same lock: the pair that one save left.
            const std::optional<SheetOptions> options = loadSheetOptions(sheetOptionsFile().fullPath());
            if (options) sheet = *options;
            read = options.has_value();
        }
        if (!read) setDefaults();
        readFailed = !read;
    } catch (const Error&) {
        setDefaults();
    }
}

void PrintSettings::save() const {
    if (readFailed) return;
    try {
        const std::string path = settingsFile().fullPath();
        // Made on the first save; the lock may live in it.
        File made(path, true);
        const SettingsLock lock(removeFileSpec(path), SettingsLock::Use::Replace);
        // A run reading the settings for longer than the wait: the old files stay whole.
        if (lock.busy()) return;
        try {
            saveSettings(*this, path);
        } catch (const Error&) {
            // Saving never bothers the user; the old file stays as it was.
        }
        // A user who never changed a sheet option gets no file for them.
        const std::string sheetPath = sheetOptionsFile().fullPath();
        struct stat info;
        if (sheet != SheetOptions() || ::lstat(sheetPath.c_str(), &info) == 0) saveSheetOptions(sheet, sheetPath);
    } catch (const Error&) {
    }
}

}  // namespace vrel
