#pragma once

#include <cstdint>

#include "loaders/image_loader.h"

namespace app {

// Lends a stream (and the picture size that will do) to a shared loader and
// takes both back however reading ends, so the loader never keeps a pointer
// to a closed stream and the next caller gets the full picture.
class BorrowedStream {
public:
    BorrowedStream(vrel::ImageLoader& loader, vrel::DataReadStream& stream, vrel::PixelSize sufficientSize = {})
        : loader(loader) {
        loader.stream = &stream;
        loader.sufficientSize = sufficientSize;
    }
    ~BorrowedStream() {
        loader.stream = nullptr;
        loader.sufficientSize = {};
    }
    BorrowedStream(const BorrowedStream&) = delete;
    BorrowedStream& operator=(const BorrowedStream&) = delete;

private:
    vrel::ImageLoader& loader;
};

}  // namespace app
