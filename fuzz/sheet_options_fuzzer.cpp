// Hostile bytes as the sheet options file. A load must end in options that
// the program accepts (the file's own where they are good, the defaults
// elsewhere), and what it gives must save and load back unchanged.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "settings/sheet_options.h"

#include "scratch_folder.h"

namespace {

const std::string& folder() {
    static const fuzzsupport::ScratchFolder instance("velloquin-sheet-fuzz");
    return instance.path;
}

using fuzzsupport::writeFile;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = folder() + "/velloquin-sheet.ini";
    writeFile(path, data, size);
    // A file just written is always read: any text gives options.
    const std::optional<vrel::SheetOptions> loaded = vrel::loadSheetOptions(path);
    if (!loaded || !loaded->isValid()) std::abort();
    // The text and the file agree.
    if (vrel::parseSheetOptions(std::string_view(reinterpret_cast<const char*>(data), size)) != *loaded) std::abort();
    vrel::saveSheetOptions(*loaded, path);
    if (vrel::loadSheetOptions(path) != loaded) std::abort();
    return 0;
}
