#include "loaders/loader_selection.h"

#include <memory>

#include "loaders/bmp_loader.h"
#include "loaders/gif_loader.h"
#include "loaders/jpeg_loader.h"
#include "loaders/png_loader.h"
#include "loaders/spi_loader_set.h"
#include "settings/print_settings.h"

namespace vrel {

namespace {

// The process-wide loaders. Members are destroyed in reverse order, so the
// plug-in set (and every module it holds) goes first, then GIF to BMP.
struct Loaders {
    ImageLoaderBMP bmp;
    ImageLoaderPNG png;
    ImageLoaderJPEG jpeg;
    ImageLoaderGIF gif;
    // Its modules are loaded only when a file is first offered to them.
    std::unique_ptr<ImageLoaderSPIAll> plugins = ImageLoaderSPIAll::onFirstUse(pluginFolders());
};

Loaders& loaders() {
    static Loaders instance;
    return instance;
}

}  // namespace

ImageLoader& selectLoader(const PrintSettings& settings, int32_t kind) {
    Loaders& all = loaders();
    switch (kind) {
    case KindBmp:
        if (settings.decodeBmp) return all.bmp;
        break;
    case KindPng:
        if (settings.decodePng) return all.png;
        break;
    case KindJpeg:
        if (settings.decodeJpeg) return all.jpeg;
        break;
    case KindGif:
        if (settings.decodeGif) return all.gif;
        break;
    default:
        break;
    }
    return *all.plugins;
}

}  // namespace vrel
