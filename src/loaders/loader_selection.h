#pragma once

#include <cstdint>

namespace vrel {

class ImageLoader;
class LoaderSet;
struct DecodeSwitches;

// The calling thread's loaders, built on its first call and kept until the
// thread ends: every thread that decodes (the GUI thread, each worker of the
// print job and of the file list) has loaders of its own, while their calls
// into plug-in modules all go to the one plug-in thread.
LoaderSet& threadLoaders();

// One of the calling thread's loaders for a FileKind, honouring the decode
// switches; everything else goes to the plug-in set.
ImageLoader& selectLoader(const DecodeSwitches& switches, int32_t kind);

}  // namespace vrel
