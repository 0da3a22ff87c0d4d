#pragma once

#include <cstddef>
#include <cstdint>

namespace vrel {

// True when a file's first bytes show a lossy photo format: JPEG, or an
// ISO media file branded HEIF/HEIC or AVIF. Whichever decoder reads such a
// file, its picture may be compressed lossily again on the page.
bool hasLossyPhotoContent(const uint8_t* bytes, size_t length);

}  // namespace vrel
