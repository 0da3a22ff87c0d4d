// Hostile bytes as the settings file. A load must end in settings that pass
// the validity check (the file's own, or the defaults), and what it gives
// must save and load back unchanged, but for a pattern text longer than the
// program stores, which the first save shortens. Every failure must stay
// inside the load.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>

#include "settings/print_settings.h"
#include "settings/settings_file.h"

#include "scratch_folder.h"

namespace {

const vrel::ScreenSize screen{1920, 1080};

const std::string& folder() {
    static const fuzzsupport::ScratchFolder instance("velloquin-settings-fuzz");
    return instance.path;
}

using fuzzsupport::writeFile;

bool same(const vrel::PrintSettings& a, const vrel::PrintSettings& b) {
    return a.windowWidth == b.windowWidth && a.windowHeight == b.windowHeight && a.columnWidths == b.columnWidths &&
           a.layoutIndex == b.layoutIndex && a.acceptedFiles == b.acceptedFiles && a.fontSize == b.fontSize &&
           a.marginLeftMm == b.marginLeftMm && a.marginRightMm == b.marginRightMm && a.marginTopMm == b.marginTopMm &&
           a.marginBottomMm == b.marginBottomMm && a.alphaMode == b.alphaMode && a.decodeBmp == b.decodeBmp &&
           a.decodePng == b.decodePng && a.decodeJpeg == b.decodeJpeg && a.decodeGif == b.decodeGif &&
           a.trimImages == b.trimImages && a.rotateImages == b.rotateImages && a.printFileNames == b.printFileNames &&
           a.textOverImage == b.textOverImage && a.showToolBar == b.showToolBar &&
           a.keepAfterPrint == b.keepAfterPrint && a.showImageSize == b.showImageSize;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = folder() + "/velloquin.dat";
    writeFile(path, data, size);
    vrel::PrintSettings loaded;
    // Damage gives the defaults, never a file taken for unreadable.
    if (!vrel::loadSettings(loaded, path, &screen)) std::abort();
    if (!loaded.isValid(&screen)) std::abort();
    // A file may hold what the program never writes (a pattern text of all
    // 260 bytes, without its zero byte): the first save writes it as the
    // program stores it, and from then on it stays as it is.
    vrel::saveSettings(loaded, path);
    vrel::PrintSettings stored;
    vrel::loadSettings(stored, path, &screen);
    if (!stored.isValid(&screen)) std::abort();
    if (!same(loaded, stored) && stored.acceptedFiles == loaded.acceptedFiles) std::abort();
    vrel::saveSettings(stored, path);
    vrel::PrintSettings again;
    vrel::loadSettings(again, path, &screen);
    if (!same(stored, again)) std::abort();
    return 0;
}
