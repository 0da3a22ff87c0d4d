// Every hostile file kept in tests/data/crashers fails its own entry, each with
// the error that names its fault, through the loaders the program uses (the
// built-in decoders, then the modules built beside the tests).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "image/image.h"
#include "loaders/image_loader.h"
#include "loaders/loader_fallback.h"
#include "loaders/decode_switches.h"
#include "vrel/error.h"
#include "vrel/file_stream.h"

namespace {

namespace fs = std::filesystem;
using vrel::ImageError;

const std::string crashers = VELLOQUIN_TEST_DATA "/crashers";

// The error each file must end in.
const std::map<std::string, ImageError::Code>& expectedErrors() {
    static const std::map<std::string, ImageError::Code> errors = {
        {"png_rgba_20000x20000_zero_rows.png", ImageError::TooLarge},
        {"png_rgb_1000000x1000000.png", ImageError::TooLarge},
        {"bmp_32bit_30000x30000_no_rows.bmp", ImageError::InvalidData},
        {"bmp_largest_header_values.bmp", ImageError::InvalidData},
        {"gif_canvas_65535x65535.gif", ImageError::InvalidSize},
        {"tiff_bilevel_16384x65535.tif", ImageError::TooLarge},
        {"tiff_bilevel_16384x65536.tif", ImageError::InvalidSize},
        {"heif_nclx_primaries_99.heic", ImageError::NoPluginCanDecode},
    };
    return errors;
}

TEST(Crashers, EveryFileIsListedWithItsError) {
    std::set<std::string> present;
    for (const fs::directory_entry& entry : fs::directory_iterator(crashers)) {
        if (entry.path().extension() != ".py") present.insert(entry.path().filename().string());
    }
    std::set<std::string> listed;
    for (const auto& [name, code] : expectedErrors()) listed.insert(name);
    EXPECT_EQ(present, listed);
}

TEST(Crashers, EachFailsItsEntryWithItsError) {
    const vrel::DecodeSwitches settings;
    for (const auto& [name, code] : expectedErrors()) {
        SCOPED_TRACE(name);
        const std::string path = crashers + "/" + name;
        const int32_t kind = vrel::kindFromPath(path);
        for (const bool decoding : {false, true}) {
            vrel::FileReadStream stream(path);
            try {
                if (decoding) {
                    vrel::Image image;
                    vrel::decodeWithFallback(settings, kind, stream, image);
                } else {
                    vrel::readInfoWithFallback(settings, kind, stream);
                }
                // A header may be readable; its picture never is.
                EXPECT_FALSE(decoding) << "decoded";
            } catch (const ImageError& error) {
                EXPECT_EQ(error.code, code) << (decoding ? "decode: " : "readInfo: ") << error.message;
            }
        }
    }
}

}  // namespace
