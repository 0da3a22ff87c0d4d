// Hostile bytes as the sheet options file. A load must end in options that
// the program accepts (the file's own where they are good, the defaults
// elsewhere), and what it gives must save and load back unchanged.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "settings/sheet_options.h"

namespace {

struct Folder {
    Folder() {
        char name[] = "/tmp/velloquin-sheet-fuzz-XXXXXX";
        if (!::mkdtemp(name)) std::abort();
        path = name;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

const std::string& folder() {
    static const Folder instance;
    return instance.path;
}

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = folder() + "/velloquin-sheet.ini";
    writeFile(path, data, size);
    const vrel::SheetOptions loaded = vrel::loadSheetOptions(path);
    if (!loaded.isValid()) std::abort();
    // The text and the file agree.
    if (vrel::parseSheetOptions(std::string_view(reinterpret_cast<const char*>(data), size)) != loaded) std::abort();
    vrel::saveSheetOptions(loaded, path);
    if (vrel::loadSheetOptions(path) != loaded) std::abort();
    return 0;
}
