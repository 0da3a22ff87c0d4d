#pragma once

#include <memory>

namespace vrel {

class Image;

// Converts pictures to sRGB by the colour description they carry, with
// lcms2. A transform is built once for each distinct description and kept
// for the pictures after it; one converter may be used by several threads
// at once.
class ColourConverter {
public:
    ColourConverter();
    ~ColourConverter();
    ColourConverter(const ColourConverter&) = delete;
    ColourConverter& operator=(const ColourConverter&) = delete;

    // A described picture's pixels (24 and 32 bits; the palette alone of 8
    // bits) become sRGB in place, and the picture then says sRGB. An
    // untagged or sRGB picture is not touched. A description that cannot be
    // used leaves the pixels as they are and the picture untagged, with
    // profileIgnored set.
    void convertToSrgb(Image& image);

private:
    class Transforms;
    std::unique_ptr<Transforms> transforms_;
};

}  // namespace vrel
