#pragma once

#include <cstdint>

namespace vrel {

class ImageLoader;
struct PrintSettings;

// One of the five process-wide loaders (built on first use) for a FileKind,
// honouring the settings' decode flags; everything else goes to the plug-in set.
ImageLoader& selectLoader(const PrintSettings& settings, int32_t kind);

}  // namespace vrel
