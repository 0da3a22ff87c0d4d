#pragma once

#include <cstdint>

#include "loaders/bmp_loader.h"
#include "loaders/decode_switches.h"
#include "loaders/gif_loader.h"
#include "loaders/jpeg_loader.h"
#include "loaders/plugin_thread.h"
#include "loaders/png_loader.h"

namespace vrel {

// One thread's loaders. Decoders keep per-call state (the stream, the GIF
// decoder's fields), so every thread that decodes uses a set of its own; the
// plug-in loader hands its calls to the plug-in modules' own thread.
class LoaderSet {
public:
    explicit LoaderSet(PluginThread& pluginThread = PluginThread::shared()) : plugins_(pluginThread) {}
    LoaderSet(const LoaderSet&) = delete;
    LoaderSet& operator=(const LoaderSet&) = delete;

    // The loader for a FileKind: a built-in decoder whose switch is on, the
    // plug-in set for everything else.
    ImageLoader& select(const DecodeSwitches& switches, int32_t kind);
    ImageLoader& plugins() { return plugins_; }

private:
    ImageLoaderBMP bmp_;
    ImageLoaderPNG png_;
    ImageLoaderJPEG jpeg_;
    ImageLoaderGIF gif_;
    ImageLoaderSPIThread plugins_;
};

}  // namespace vrel
