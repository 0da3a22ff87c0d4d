#pragma once

namespace vrel {

class Image;

// dst becomes src turned a quarter clockwise, palette and opacity table kept;
// dst's previous contents are released. On failure dst is untouched.
void rotateClockwise(Image& dst, const Image& src);

}  // namespace vrel
