#include "loaders/loader_set.h"

#include "settings/print_settings.h"

namespace vrel {

ImageLoader& LoaderSet::select(const PrintSettings& settings, int32_t kind) {
    switch (kind) {
    case KindBmp:
        if (settings.decodeBmp) return bmp_;
        break;
    case KindPng:
        if (settings.decodePng) return png_;
        break;
    case KindJpeg:
        if (settings.decodeJpeg) return jpeg_;
        break;
    case KindGif:
        if (settings.decodeGif) return gif_;
        break;
    default:
        break;
    }
    return plugins_;
}

}  // namespace vrel
