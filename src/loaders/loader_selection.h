#pragma once

#include <cstdint>

namespace vrel {

class ImageLoader;
class LoaderSet;
struct PrintSettings;

// The calling thread's loaders, built on its first call and kept until the
// thread ends: every thread that decodes (the GUI thread, each worker of the
// print job and of the file list) has loaders of its own, while their calls
// into plug-in modules all go to the one plug-in thread.
LoaderSet& threadLoaders();

// One of the calling thread's loaders for a FileKind, honouring the
// settings' decode flags; everything else goes to the plug-in set.
ImageLoader& selectLoader(const PrintSettings& settings, int32_t kind);

}  // namespace vrel
