/*
 * Maps a file kind to its built-in decoder; a kind whose switch is off breaks out to the same
 * plug-in return as an unlisted kind.
 */
#include "loaders/loader_set.h"

namespace vrel {

ImageLoader& LoaderSet::select(const DecodeSwitches& switches, int32_t kind) {
    switch (kind) {
    case KindBmp:
        if (switches.bmp) return bmp_;
        break;
    case KindPng:
        if (switches.png) return png_;
        break;
    case KindJpeg:
        if (switches.jpeg) return jpeg_;
        break;
    case KindGif:
        if (switches.gif) return gif_;
        break;
    default: break;
    }
    return plugins_;
}

}  // namespace vrel
