#pragma once

#include <cstdint>

#include "loaders/image_loader.h"

namespace vrel {

class DataReadStream;
class Error;
class Image;
struct DecodeSwitches;

// Whether a decoder refused a picture because it does not support that kind
// of picture (a depth, colour type or compression it leaves out), not
// because the data is damaged.
bool isUnsupportedPicture(const Error& error);

// Reads the picture that `stream` holds from its current position with the
// loader selectLoader chooses for `kind`. When a built-in decoder refuses it
// as unsupported, the plug-in set is offered the same bytes from the same
// position (the stream must be able to seek back there); when no module
// accepts them, the built-in decoder's own error is thrown. Damaged data and
// every other failure pass on at once. The loaders are lent the stream (and
// `request`) for the call only; after a failure `image` is empty or holds a
// half-built picture to be discarded. The loaders are the calling thread's.
void decodeWithFallback(const DecodeSwitches& switches, int32_t kind, DataReadStream& stream, Image& image,
                        const DecodeRequest& request = {});
ImageInfo readInfoWithFallback(const DecodeSwitches& switches, int32_t kind, DataReadStream& stream);

// The same with the two loaders given; `plugins` may be `builtIn` itself.
void decodeWithFallback(ImageLoader& builtIn, ImageLoader& plugins, DataReadStream& stream, Image& image,
                        const DecodeRequest& request = {});
ImageInfo readInfoWithFallback(ImageLoader& builtIn, ImageLoader& plugins, DataReadStream& stream);

}  // namespace vrel
