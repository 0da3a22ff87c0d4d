#include "image/colour_conversion.h"

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <algorithm>
#include <array>
#include <cmath>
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

// What a description comes to for one pixel layout.
struct Conversion {
    enum class Use { Convert, Nothing, Unusable };
    Use use = Use::Unusable;
    Transform transform;  // Convert only
};

// The pixel layouts converted: 24-bit pixels and palettes, 32-bit pixels.
enum class Layout : char { Bgr = 'b', Bgra = 'a' };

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
    const cmsCIExyYTRIPLE primaries{{space.red.x, space.red.y, 1},
                                    {space.green.x, space.green.y, 1},
                                    {space.blue.x, space.blue.y, 1}};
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

// Whether the colorimetric transform leaves every colour of a grid where it
// was: such a profile is sRGB under another name.
bool keepsEveryColour(cmsHTRANSFORM transform) {
    constexpr int levels = 18;
    std::vector<uint8_t> grid;
    grid.reserve(levels * levels * levels * 3);
    for (int blue = 0; blue < levels; ++blue)
        for (int green = 0; green < levels; ++green)
            for (int red = 0; red < levels; ++red)
                for (int level : {blue, green, red}) grid.push_back(static_cast<uint8_t>(level * 15));
    std::vector<uint8_t> out(grid.size());
    cmsDoTransform(transform, grid.data(), out.data(), static_cast<cmsUInt32Number>(grid.size() / 3));
    for (size_t i = 0; i < grid.size(); ++i)
        if (std::abs(int{out[i]} - int{grid[i]}) > sameAsSrgbTolerance) return false;
    return true;
}

Conversion build(cmsContext context, const ColourSpace& space, Layout layout) {
    Conversion conversion;
    const Profile source = sourceProfile(context, space);
    if (!source) return conversion;
    const Transform colorimetric =
        transformToSrgb(context, source.get(), INTENT_RELATIVE_COLORIMETRIC, Layout::Bgr);
    if (!colorimetric) return conversion;
    if (keepsEveryColour(colorimetric.get())) {
        conversion.use = Conversion::Use::Nothing;
        return conversion;
    }
    // A profile with a perceptual table says how its maker wants its colours
    // brought into a smaller space; a matrix profile has only colorimetry.
    const bool perceptual = cmsIsCLUT(source.get(), INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT);
    conversion.transform =
        transformToSrgb(context, source.get(), perceptual ? INTENT_PERCEPTUAL : INTENT_RELATIVE_COLORIMETRIC, layout);
    if (conversion.transform) conversion.use = Conversion::Use::Convert;
    return conversion;
}

// The bytes that tell one description (and layout) from another.
std::string keyOf(const ColourSpace& space, Layout layout) {
    std::string key{static_cast<char>(layout), static_cast<char>(space.kind)};
    if (space.kind == ColourSpace::Kind::IccProfile) {
        key.append(reinterpret_cast<const char*>(space.profile.data()), space.profile.size());
        return key;
    }
    const double numbers[] = {space.red.x,   space.red.y,   space.green.x, space.green.y,
                              space.blue.x,  space.blue.y,  space.white.x, space.white.y,
                              space.gamma[0], space.gamma[1], space.gamma[2]};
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

void convertPixels(cmsHTRANSFORM transform, Image& image) {
    const auto width = static_cast<cmsUInt32Number>(image.width());
    for (int32_t y = 0; y < image.height(); ++y) cmsDoTransform(transform, image.row(y), image.row(y), width);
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
            convertPixels(conversion->transform.get(), image);
        break;
    }
    image.colourSpace = ColourSpace::srgb();
}

}  // namespace vrel
