#pragma once

#include "loaders/image_loader.h"

namespace app {

// Lends a stream to a shared loader and takes it back however reading ends,
// so the loader never keeps a pointer to a closed stream.
class BorrowedStream {
public:
    BorrowedStream(vrel::ImageLoader& loader, vrel::DataReadStream& stream) : loader(loader) {
        loader.stream = &stream;
    }
    ~BorrowedStream() { loader.stream = nullptr; }
    BorrowedStream(const BorrowedStream&) = delete;
    BorrowedStream& operator=(const BorrowedStream&) = delete;

private:
    vrel::ImageLoader& loader;
};

}  // namespace app
