#include "image/colour_conversion.h"

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "image/colour_space.h"
#include "image/image.h"

namespace vrel {

namespace {

// No single block that lcms2 asks for while it reads a profile of at most
// maxProfileBytes and builds a transform from it comes near this; a hostile
// table that claims more is refused before it is allocated and filled.
constexpr cmsUInt32Number maxLibraryBlock = cmsUInt32Number{32} << 20;

void* boundedAllocate(cmsContext, cmsUInt32Number size) {
    return size <= maxLibraryBlock ? std::malloc(size) : nullptr;
}

void release(cmsContext, void* block) { std::free(block); }

void* boundedReallocate(cmsContext, void* block, cmsUInt32Number size) {
    return size <= maxLibraryBlock ? std::realloc(block, size) : nullptr;
}

// A profile that lcms2 refuses is an ordinary outcome here: nothing is said.
void ignoreLibraryError(cmsContext, cmsUInt32Number, const char*) {}

// Transforms kept at once, and the description bytes they may hold together.
constexpr size_t maxKeptTransforms = 16;
constexpr size_t maxKeptDescriptionBytes = size_t{16} << 20;

// Every channel of every colour of the check grid within this of where it
// started: lcms2 takes the profile for sRGB, and the pixels are left alone.
constexpr int sameAsSrgbTolerance = 1;

// Exponents outside this describe no real picture.
constexpr double smallestGamma = 0.1;
constexpr double largestGamma = 10;

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

struct CurveFreer {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFreer>;

// The pixel layouts converted: 24-bit pixels and palettes, 32-bit pixels.
enum class Layout : char { Bgr = 'b', Bgra = 'a' };

// A matrix-shaper profile's colorimetric conversion to sRGB in a few table
// lookups and one 3x3 matrix a pixel: each stored value to linear light, the
// profile's colorants to sRGB's, and back through sRGB's curve. lcms2's own
// 8-bit path takes several times as long, which a sheet of tagged photos
// would feel; this one is used only where it gives exactly what lcms2 gives
// on every colour of a check grid.
class MatrixShaper {
public:
    static std::unique_ptr<MatrixShaper> from(cmsHPROFILE source, cmsHPROFILE srgb) {
        const cmsTagSignature colorants[] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
        const cmsTagSignature curves[] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
        std::array<double, 9> sourceColorants{}, srgbColorants{};
        for (int channel = 0; channel < 3; ++channel) {
            const auto* in = static_cast<const cmsCIEXYZ*>(cmsReadTag(source, colorants[channel]));
            const auto* out = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb, colorants[channel]));
            if (!in || !out) return nullptr;
            const double inColumn[] = {in->X, in->Y, in->Z};
            const double outColumn[] = {out->X, out->Y, out->Z};
            for (int row = 0; row < 3; ++row) {
                sourceColorants[3 * row + channel] = inColumn[row];
                srgbColorants[3 * row + channel] = outColumn[row];
            }
        }
        std::array<double, 9> toInverse{};
        if (!invert(srgbColorants, toInverse)) return nullptr;
        auto shaper = std::make_unique<MatrixShaper>();
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) {
                double sum = 0;
                for (int k = 0; k < 3; ++k) sum += toInverse[3 * row + k] * sourceColorants[3 * k + column];
                if (!std::isfinite(sum) || std::abs(sum) > 4) return nullptr;
                shaper->matrix_[3 * row + column] = fixed14(sum);
            }
        for (int channel = 0; channel < 3; ++channel) {
            const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(source, curves[channel]));
            if (!curve) return nullptr;
            for (int level = 0; level < 256; ++level) {
                const double linear = cmsEvalToneCurveFloat(curve, static_cast<float>(level / 255.0));
                if (!std::isfinite(linear) || std::abs(linear) > 4) return nullptr;
                shaper->toLinear_[channel][level] = fixed14(linear);
            }
        }
        // sRGB's three curves are one.
        const auto* srgbCurve = static_cast<const cmsToneCurve*>(cmsReadTag(srgb, cmsSigRedTRCTag));
        if (!srgbCurve) return nullptr;
        const Curve inverse(cmsReverseToneCurve(srgbCurve));
        if (!inverse) return nullptr;
        for (int step = 0; step <= linearOne; ++step) {
            const float stored = cmsEvalToneCurveFloat(inverse.get(), static_cast<float>(step / double(linearOne)));
            // To 16 bits and then to 8, rounded as lcms2 rounds them.
            const uint32_t word = static_cast<uint32_t>(std::lround(std::clamp(stored, 0.0f, 1.0f) * 65535.0));
            shaper->fromLinear_[step] = static_cast<uint8_t>((word * 65281 + 8388608) >> 24);
        }
        return shaper;
    }

    // `count` pixels, blue first, `step` bytes apart (a fourth byte is left as it is).
    void apply(uint8_t* pixels, size_t count, size_t step) const {
        const int32_t* m = matrix_.data();
        for (size_t i = 0; i < count; ++i, pixels += step) {
            const int32_t red = toLinear_[0][pixels[2]];
            const int32_t green = toLinear_[1][pixels[1]];
            const int32_t blue = toLinear_[2][pixels[0]];
            pixels[2] = stored(m[0] * red + m[1] * green + m[2] * blue);
            pixels[1] = stored(m[3] * red + m[4] * green + m[5] * blue);
            pixels[0] = stored(m[6] * red + m[7] * green + m[8] * blue);
        }
    }

private:
    // Linear light and the matrix in fixed point with 14 fraction bits, as
    // lcms2 computes its own 8-bit matrix-shaper transforms: the same
    // arithmetic gives the same numbers. Values are bounded by 4, so that
    // no sum of three products leaves 32 bits.
    static constexpr int32_t linearOne = 1 << 14;

    static int32_t fixed14(double value) { return static_cast<int32_t>(std::floor(value * linearOne + 0.5)); }

    static bool invert(const std::array<double, 9>& a, std::array<double, 9>& inverse) {
        const double determinant = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
                                   a[2] * (a[3] * a[7] - a[4] * a[6]);
        if (!std::isfinite(determinant) || std::abs(determinant) < 1e-9) return false;
        inverse = {(a[4] * a[8] - a[5] * a[7]) / determinant, (a[2] * a[7] - a[1] * a[8]) / determinant,
                   (a[1] * a[5] - a[2] * a[4]) / determinant, (a[5] * a[6] - a[3] * a[8]) / determinant,
                   (a[0] * a[8] - a[2] * a[6]) / determinant, (a[2] * a[3] - a[0] * a[5]) / determinant,
                   (a[3] * a[7] - a[4] * a[6]) / determinant, (a[1] * a[6] - a[0] * a[7]) / determinant,
                   (a[0] * a[4] - a[1] * a[3]) / determinant};
        return true;
    }

    uint8_t stored(int32_t sum) const {
        const int32_t linear = (sum + (linearOne >> 1)) >> 14;
        return fromLinear_[static_cast<size_t>(std::clamp(linear, 0, linearOne))];
    }

    std::array<std::array<int32_t, 256>, 3> toLinear_{};
    std::array<int32_t, 9> matrix_{};
    std::array<uint8_t, linearOne + 1> fromLinear_{};
};

// What a description comes to for one pixel layout.
struct Conversion {
    enum class Use { Convert, Nothing, Unusable };
    Use use = Use::Unusable;
    Transform transform;  // Convert only
    // Convert only, where it agrees with `transform`: the faster way to the same pixels.
    std::unique_ptr<MatrixShaper> matrixShaper;
};

bool usable(const Chromaticity& c) { return std::isfinite(c.x) && std::isfinite(c.y) && c.y > 0 && c.x >= 0; }

Profile calibratedProfile(cmsContext context, const ColourSpace& space) {
    for (const Chromaticity& c : {space.red, space.green, space.blue, space.white})
        if (!usable(c)) return nullptr;
    Curve curves[3];
    for (size_t i = 0; i < 3; ++i) {
        const double gamma = space.gamma[i];
        if (!std::isfinite(gamma) || gamma < smallestGamma || gamma > largestGamma) return nullptr;
        curves[i].reset(cmsBuildGamma(context, gamma));
        if (!curves[i]) return nullptr;
    }
    const cmsCIExyY white{space.white.x, space.white.y, 1};
    const cmsCIExyYTRIPLE primaries{
        {space.red.x, space.red.y, 1}, {space.green.x, space.green.y, 1}, {space.blue.x, space.blue.y, 1}};
    cmsToneCurve* transfer[3] = {curves[0].get(), curves[1].get(), curves[2].get()};
    // Primaries on one line make no matrix, and lcms2 gives no profile.
    return Profile(cmsCreateRGBProfileTHR(context, &white, &primaries, transfer));
}

// The picture's profile, or null when it cannot describe an RGB picture.
Profile sourceProfile(cmsContext context, const ColourSpace& space) {
    Profile profile;
    if (space.kind == ColourSpace::Kind::IccProfile) {
        if (space.profile.empty() || space.profile.size() > maxProfileBytes) return nullptr;
        profile.reset(cmsOpenProfileFromMemTHR(context, space.profile.data(),
                                               static_cast<cmsUInt32Number>(space.profile.size())));
    } else {
        profile = calibratedProfile(context, space);
    }
    if (!profile) return nullptr;
    // Grey, CMYK and the like describe other pictures; links, abstract and
    // named-colour profiles describe no picture at all.
    if (cmsGetColorSpace(profile.get()) != cmsSigRgbData) return nullptr;
    const cmsProfileClassSignature deviceClass = cmsGetDeviceClass(profile.get());
    if (deviceClass == cmsSigLinkClass || deviceClass == cmsSigAbstractClass || deviceClass == cmsSigNamedColorClass)
        return nullptr;
    return profile;
}

Transform transformToSrgb(cmsContext context, cmsHPROFILE source, cmsUInt32Number intent, Layout layout) {
    const Profile srgb(cmsCreate_sRGBProfileTHR(context));
    if (!srgb) return nullptr;
    // Without its one-pixel cache a transform may run on several threads at once.
    cmsUInt32Number flags = cmsFLAGS_NOCACHE | cmsFLAGS_BLACKPOINTCOMPENSATION;
    cmsUInt32Number format = TYPE_BGR_8;
    if (layout == Layout::Bgra) {
        flags |= cmsFLAGS_COPY_ALPHA;
        format = TYPE_BGRA_8;
    }
    return Transform(cmsCreateTransformTHR(context, source, format, srgb.get(), format, intent, flags));
}

// Every colour of a grid, blue first, in steps of 15 levels.
std::vector<uint8_t> checkGrid() {
    constexpr int levels = 18;
    std::vector<uint8_t> grid;
    grid.reserve(levels * levels * levels * 3);
    for (int blue = 0; blue < levels; ++blue)
        for (int green = 0; green < levels; ++green)
            for (int red = 0; red < levels; ++red)
                for (int level : {blue, green, red}) grid.push_back(static_cast<uint8_t>(level * 15));
    return grid;
}

bool withinOneLevel(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(int{a[i]} - int{b[i]}) > sameAsSrgbTolerance) return false;
    return true;
}

// The grid as the colorimetric transform converts it.
std::vector<uint8_t> convertedGrid(cmsHTRANSFORM transform) {
    std::vector<uint8_t> grid = checkGrid();
    cmsDoTransform(transform, grid.data(), grid.data(), static_cast<cmsUInt32Number>(grid.size() / 3));
    return grid;
}

// The fast conversion of a matrix-shaper profile, where it gives what lcms2 gives.
std::unique_ptr<MatrixShaper> agreeingMatrixShaper(cmsContext context, cmsHPROFILE source,
                                                   const std::vector<uint8_t>& byLibrary) {
    if (!cmsIsMatrixShaper(source)) return nullptr;
    const Profile srgb(cmsCreate_sRGBProfileTHR(context));
    if (!srgb) return nullptr;
    std::unique_ptr<MatrixShaper> shaper = MatrixShaper::from(source, srgb.get());
    if (!shaper) return nullptr;
    std::vector<uint8_t> ours = checkGrid();
    shaper->apply(ours.data(), ours.size() / 3, 3);
    return ours == byLibrary ? std::move(shaper) : nullptr;
}

Conversion build(cmsContext context, const ColourSpace& space, Layout layout) {
    Conversion conversion;
    const Profile source = sourceProfile(context, space);
    if (!source) return conversion;
    const Transform colorimetric = transformToSrgb(context, source.get(), INTENT_RELATIVE_COLORIMETRIC, Layout::Bgr);
    if (!colorimetric) return conversion;
    const std::vector<uint8_t> converted = convertedGrid(colorimetric.get());
    // Such a profile is sRGB under another name.
    if (withinOneLevel(converted, checkGrid())) {
        conversion.use = Conversion::Use::Nothing;
        return conversion;
    }
    // A profile with a perceptual table says how its maker wants its colours
    // brought into a smaller space; a matrix profile has only colorimetry.
    const bool perceptual = cmsIsCLUT(source.get(), INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT);
    conversion.transform =
        transformToSrgb(context, source.get(), perceptual ? INTENT_PERCEPTUAL : INTENT_RELATIVE_COLORIMETRIC, layout);
    if (!conversion.transform) return conversion;
    conversion.use = Conversion::Use::Convert;
    if (!perceptual) conversion.matrixShaper = agreeingMatrixShaper(context, source.get(), converted);
    return conversion;
}

// The bytes that tell one description (and layout) from another.
std::string keyOf(const ColourSpace& space, Layout layout) {
    std::string key{static_cast<char>(layout), static_cast<char>(space.kind)};
    if (space.kind == ColourSpace::Kind::IccProfile) {
        key.append(reinterpret_cast<const char*>(space.profile.data()), space.profile.size());
        return key;
    }
    // clang-format off
    const double numbers[] = {space.red.x,   space.red.y,   space.green.x, space.green.y,
                              space.blue.x,  space.blue.y,  space.white.x, space.white.y,
                              space.gamma[0], space.gamma[1], space.gamma[2]};
    // clang-format on
    key.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
    return key;
}

void convertPalette(cmsHTRANSFORM transform, Image& image) {
    const uint32_t count = image.header->biClrUsed;
    std::array<uint8_t, 3 * 256> colours;
    for (uint32_t i = 0; i < count; ++i) {
        colours[3 * i] = image.palette[i].rgbBlue;
        colours[3 * i + 1] = image.palette[i].rgbGreen;
        colours[3 * i + 2] = image.palette[i].rgbRed;
    }
    cmsDoTransform(transform, colours.data(), colours.data(), count);
    for (uint32_t i = 0; i < count; ++i) {
        image.palette[i].rgbBlue = colours[3 * i];
        image.palette[i].rgbGreen = colours[3 * i + 1];
        image.palette[i].rgbRed = colours[3 * i + 2];
    }
}

void convertPixels(const Conversion& conversion, Image& image) {
    const auto width = static_cast<cmsUInt32Number>(image.width());
    const size_t step = image.bitCount() == 32 ? 4 : 3;
    for (int32_t y = 0; y < image.height(); ++y) {
        if (conversion.matrixShaper)
            conversion.matrixShaper->apply(image.row(y), width, step);
        else
            cmsDoTransform(conversion.transform.get(), image.row(y), image.row(y), width);
    }
}

}  // namespace

// The lcms2 context and the transforms built in it, most recently used
// first. A transform is built outside the lock and shared while in use, so
// that one thread building a transform holds up no other.
class ColourConverter::Transforms {
public:
    Transforms() {
        cmsPluginMemHandler memory{};
        memory.base.Magic = cmsPluginMagicNumber;
        memory.base.ExpectedVersion = LCMS_VERSION;
        memory.base.Type = cmsPluginMemHandlerSig;
        memory.MallocPtr = &boundedAllocate;
        memory.FreePtr = &release;
        memory.ReallocPtr = &boundedReallocate;
        context_ = cmsCreateContext(&memory, nullptr);
        if (context_) cmsSetLogErrorHandlerTHR(context_, &ignoreLibraryError);
    }
    ~Transforms() {
        kept_.clear();
        if (context_) cmsDeleteContext(context_);
    }
    Transforms(const Transforms&) = delete;
    Transforms& operator=(const Transforms&) = delete;

    std::shared_ptr<const Conversion> conversionFor(const ColourSpace& space, Layout layout) {
        std::string key = keyOf(space, layout);
        {
            const std::lock_guard lock(mutex_);
            if (auto found = take(key)) return found;
        }
        auto built = std::make_shared<Conversion>();
        if (context_) *built = build(context_, space, layout);
        const std::lock_guard lock(mutex_);
        // Another thread may have built the same one meanwhile.
        if (auto found = take(key)) return found;
        keptBytes_ += key.size();
        kept_.push_front({std::move(key), built});
        while (kept_.size() > maxKeptTransforms || (keptBytes_ > maxKeptDescriptionBytes && kept_.size() > 1)) {
            keptBytes_ -= kept_.back().key.size();
            kept_.pop_back();
        }
        return built;
    }

private:
    struct Kept {
        std::string key;
        std::shared_ptr<const Conversion> conversion;
    };

    // The kept conversion for `key`, moved to the front; null when none is kept.
    std::shared_ptr<const Conversion> take(const std::string& key) {
        const auto found = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& kept) { return kept.key == key; });
        if (found == kept_.end()) return nullptr;
        kept_.splice(kept_.begin(), kept_, found);
        return kept_.front().conversion;
    }

    cmsContext context_ = nullptr;
    std::mutex mutex_;
    std::list<Kept> kept_;
    size_t keptBytes_ = 0;
};

ColourConverter::ColourConverter() : transforms_(std::make_unique<Transforms>()) {}

ColourConverter::~ColourConverter() = default;

void ColourConverter::convertToSrgb(Image& image) {
    const ColourSpace::Kind kind = image.colourSpace.kind;
    if (kind == ColourSpace::Kind::Untagged || kind == ColourSpace::Kind::Srgb) return;
    const int32_t bitCount = image.bitCount();
    if (!image.bits || (bitCount == 8 && !image.palette)) return;
    const Layout layout = bitCount == 32 ? Layout::Bgra : Layout::Bgr;
    const std::shared_ptr<const Conversion> conversion = transforms_->conversionFor(image.colourSpace, layout);
    switch (conversion->use) {
    case Conversion::Use::Unusable: image.colourSpace = ColourSpace::ignored(); return;
    case Conversion::Use::Nothing: break;
    case Conversion::Use::Convert:
        if (bitCount == 8)
            convertPalette(conversion->transform.get(), image);
        else
            convertPixels(*conversion, image);
        break;
    }
    image.colourSpace = ColourSpace::srgb();
}

}  // namespace vrel
