#pragma once

#include <cstddef>
#include <cstdint>

#include "coded_colour.h"

namespace velloquin_gdkpixbuf {

// A HEIF or AVIF file's primary picture as its boxes describe it. GdkPixbuf's
// loaders for these formats decode the whole picture before they tell its
// size, so the size is read here first, with the format's own library.
struct ContainerPicture {
    int32_t width = 0;
    int32_t height = 0;
    int16_t depth = 0;  // bits per pixel as stored
    FileColour colour;
};

// Both read the boxes only, decode nothing, and return false when the library
// cannot make sense of them. The colour comes from the file's ICC profile,
// else from its nclx code points.
bool readHeifHeader(const uint8_t* data, size_t length, ContainerPicture& picture);
bool readAvifHeader(const uint8_t* data, size_t length, ContainerPicture& picture);

}  // namespace velloquin_gdkpixbuf
