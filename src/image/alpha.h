#pragma once

#include <cstdint>

namespace vrel {

class Image;

// Placeholder: the image subsystem owner defines the compositing operations
// (compositeOver, dropAlpha, blendRect, copyRect, clipRect) here.

}  // namespace vrel
