#pragma once

#include <cstdint>

#include "loaders/image_loader.h"

namespace app {

// Lends a stream (and what the caller would rather have) to a loader and
// takes both back however reading ends, so the loader never keeps a pointer
// to a closed stream and the next caller gets the full picture.
class BorrowedStream {
public:
    BorrowedStream(vrel::ImageLoader& loader, vrel::DataReadStream& stream, vrel::DecodeRequest request = {})
        : loader(loader) {
        loader.stream = &stream;
        loader.request = request;
    }
    ~BorrowedStream() {
        loader.stream = nullptr;
        loader.request = {};
    }
    BorrowedStream(const BorrowedStream&) = delete;
    BorrowedStream& operator=(const BorrowedStream&) = delete;

private:
    vrel::ImageLoader& loader;
};

}  // namespace app
