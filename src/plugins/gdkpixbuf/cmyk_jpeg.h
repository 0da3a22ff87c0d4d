#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture_reader.h"

namespace velloquin_gdkpixbuf {

// Whether `profile` is an ICC profile of CMYK inks.
bool isCmykProfile(const std::vector<uint8_t>& profile);

// A CMYK JPEG's inks turned into sRGB through the file's own CMYK profile
// (perceptual where the profile has a table for it). GdkPixbuf's loader
// turns inks into RGB by a fixed rule that knows no profile. Null when the
// file is no CMYK JPEG or the profile cannot be used; the caller then keeps
// the loader's picture.
Pixbuf cmykJpegInSrgb(const uint8_t* data, size_t length, const std::vector<uint8_t>& profile);

}  // namespace velloquin_gdkpixbuf
