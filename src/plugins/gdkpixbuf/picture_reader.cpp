#include "picture_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <webp/decode.h>

#include "cmyk_jpeg.h"
#include "container_header.h"
#include "heif_picture.h"
#include "image/colour_space.h"
#include "loaders/memory_budget.h"
#include "reader_reply.h"

namespace velloquin_gdkpixbuf {

namespace {

struct LoaderUnref {
    void operator()(GdkPixbufLoader* loader) const { g_object_unref(loader); }
};
using Loader = std::unique_ptr<GdkPixbufLoader, LoaderUnref>;

// A GError that frees itself.
class ErrorSlot {
public:
    ErrorSlot() = default;
    ~ErrorSlot() { g_clear_error(&error_); }
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    GError** slot() {
        g_clear_error(&error_);
        return &error_;
    }

private:
    GError* error_ = nullptr;
};

// Data goes to a loader in pieces, so that a reading that only wants the
// size stops soon after the header.
constexpr size_t pieceLength = 64 * 1024;

// GdkPixbuf's loader names, the preferred one first.
std::vector<std::string_view> loaderNames(PictureKind kind) {
    switch (kind) {
    case PictureKind::Png: return {"png"};
    case PictureKind::Jpeg: return {"jpeg"};
    case PictureKind::Bmp: return {"bmp"};
    case PictureKind::Gif: return {"gif"};
    case PictureKind::WebP: return {"webp"};
    case PictureKind::Heif: return {"heif/avif"};
    case PictureKind::Avif: return {"avif", "heif/avif"};
    case PictureKind::Svg: return {"svg"};
    default: return {};
    }
}

// The first loader for the kind that this system has, or an empty name.
std::string_view availableLoader(PictureKind kind) {
    GSList* formats = gdk_pixbuf_get_formats();
    std::string_view found;
    for (std::string_view name : loaderNames(kind)) {
        for (GSList* item = formats; item && found.empty(); item = item->next) {
            auto* format = static_cast<GdkPixbufFormat*>(item->data);
            gchar* formatName = gdk_pixbuf_format_get_name(format);
            if (!gdk_pixbuf_format_is_disabled(format) && formatName && name == formatName) found = name;
            g_free(formatName);
        }
        if (!found.empty()) break;
    }
    g_slist_free(formats);
    return found;
}

// What one pixel costs at the peak of a decoding: the loader's picture and
// the copy made of it (turned, or handed to the host), 4 bytes each, and
// whatever the format's decoder holds besides.
uint64_t bytesPerPixel(PictureKind kind) {
    switch (kind) {
    case PictureKind::Png:
    case PictureKind::Bmp: return 8;  // rows are decoded straight into the picture
    case PictureKind::Jpeg:
        return 8 + 8;  // a progressive file keeps every coefficient: 2 bytes a sample, up to 4 samples
    case PictureKind::Heif:
    case PictureKind::Avif: return 8 + 8;  // decoded planes of up to 16 bits a sample, alpha included
    default: return 8 + 4;                 // a frame or a drawing surface of its own (GIF, WebP, SVG)
    }
}

bool withinBudget(PictureKind kind, int64_t width, int64_t height) {
    return vrel::withinMemoryBudget(vrel::workingBytes(width, height, bytesPerPixel(kind)));
}

// The scale that keeps `wanted` of a width x height picture: 1 or less.
double coveringScale(int32_t width, int32_t height, Size wanted) {
    if (!isWanted(wanted) || width < 1 || height < 1) return 1;
    return std::min(1.0,
                    std::max(static_cast<double>(wanted.width) / width, static_cast<double>(wanted.height) / height));
}

// A side at a scale of 1 or less, rounded up so that the scale is kept.
int32_t scaledSide(int32_t side, double scale) {
    if (scale >= 1) return side;
    return static_cast<int32_t>(std::clamp(std::ceil(side * scale - 1e-9), 1.0, static_cast<double>(side)));
}

// A drawing is rendered at the longer side of an A4 page at 300 dpi, or at
// the smaller size the sheet needs (it is exact at any size).
Size svgRenderSize(int32_t width, int32_t height, Size wanted) {
    if (width < 1 || height < 1) return {};
    const double scale = static_cast<double>(svgLongerSide) / std::max(width, height);
    const auto scaled = [&](int32_t side) {
        return static_cast<int32_t>(std::clamp(std::lround(side * scale), 1L, static_cast<long>(svgLongerSide)));
    };
    const Size full{scaled(width), scaled(height)};
    const double reduction = coveringScale(full.width, full.height, wanted);
    return {scaledSide(full.width, reduction), scaledSide(full.height, reduction)};
}

// One loader session over data in memory.
struct Session {
    PictureKind kind = PictureKind::None;
    bool sizeOnly = false;
    Size wanted;            // drawings only: enough to render
    bool sized = false;     // the loader told the size
    bool tooLarge = false;  // and it was beyond the budget
    Size size;
    std::vector<bool> rowsDone;  // of the picture, as the loader reports them
};

// These loaders decode rows as data comes, report each stretch they finish,
// and close a file cut short without an error, leaving the rest of the
// picture as it happened to be. A row never reported gives the file away.
bool reportsRows(PictureKind kind) {
    return kind == PictureKind::Png || kind == PictureKind::Jpeg || kind == PictureKind::Bmp ||
           kind == PictureKind::WebP;
}

void onAreaPrepared(GdkPixbufLoader* loader, gpointer data) {
    Session& session = *static_cast<Session*>(data);
    const GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader);
    session.rowsDone.assign(picture ? static_cast<size_t>(gdk_pixbuf_get_height(picture)) : 0, false);
}

void onAreaUpdated(GdkPixbufLoader*, gint, gint y, gint, gint height, gpointer data) {
    std::vector<bool>& rows = static_cast<Session*>(data)->rowsDone;
    const auto first = static_cast<size_t>(std::clamp<gint>(y, 0, static_cast<gint>(rows.size())));
    const auto end = static_cast<size_t>(std::clamp<gint>(y + height, 0, static_cast<gint>(rows.size())));
    std::fill(rows.begin() + static_cast<std::ptrdiff_t>(first), rows.begin() + static_cast<std::ptrdiff_t>(end), true);
}

bool everyRowDone(const Session& session) {
    return !session.rowsDone.empty() &&
           std::find(session.rowsDone.begin(), session.rowsDone.end(), false) == session.rowsDone.end();
}

void onSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
    Session& session = *static_cast<Session*>(data);
    // Some loaders tell more than once; the first answer stands.
    if (session.sized) return;
    session.sized = true;
    session.size =
        session.kind == PictureKind::Svg ? svgRenderSize(width, height, session.wanted) : Size{width, height};
    const bool usable = session.size.width >= 1 && session.size.height >= 1;
    if (!session.sizeOnly && usable) {
        if (withinBudget(session.kind, session.size.width, session.size.height)) {
            if (session.size.width != width || session.size.height != height)
                gdk_pixbuf_loader_set_size(loader, session.size.width, session.size.height);
            return;
        }
        session.tooLarge = true;
    }
    // Asked for no pixels, a loader stops before it allocates any (the
    // convention gdk_pixbuf_get_file_info relies on).
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// Feeds the data to a new loader of the kind and closes it. The loader is
// returned for its picture; null when there is no loader for the kind.
Loader runLoader(Session& session, const uint8_t* data, size_t length, bool& failed) {
    const std::string_view name = availableLoader(session.kind);
    if (name.empty()) return nullptr;
    ErrorSlot error;
    Loader loader(gdk_pixbuf_loader_new_with_type(std::string(name).c_str(), error.slot()));
    if (!loader) return nullptr;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(&onSizePrepared), &session);
    g_signal_connect(loader.get(), "area-prepared", G_CALLBACK(&onAreaPrepared), &session);
    g_signal_connect(loader.get(), "area-updated", G_CALLBACK(&onAreaUpdated), &session);
    failed = false;
    for (size_t offset = 0; offset < length && !failed; offset += pieceLength) {
        const size_t piece = std::min(pieceLength, length - offset);
        failed = !gdk_pixbuf_loader_write(loader.get(), data + offset, piece, error.slot());
        if (session.tooLarge || (session.sizeOnly && session.sized)) break;
    }
    // A loader must be closed before it goes, whatever happened.
    failed = !gdk_pixbuf_loader_close(loader.get(), error.slot()) || failed;
    // The session lives on the caller's stack only as long as this call.
    g_signal_handlers_disconnect_by_data(loader.get(), &session);
    return loader;
}

bool readContainer(PictureKind kind, const uint8_t* data, size_t length, ContainerPicture& picture) {
    if (kind == PictureKind::Heif) return readHeifHeader(data, length, picture);
    if (kind == PictureKind::Avif) return readAvifHeader(data, length, picture);
    return false;
}

bool isContainer(PictureKind kind) { return kind == PictureKind::Heif || kind == PictureKind::Avif; }

// GdkPixbuf's pictures are 8-bit RGB, with or without alpha; nothing else is
// handed on.
bool isPlainRgb(const GdkPixbuf* pixbuf) {
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    return gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 &&
           channels == (gdk_pixbuf_get_has_alpha(pixbuf) ? 4 : 3) && gdk_pixbuf_get_width(pixbuf) >= 1 &&
           gdk_pixbuf_get_height(pixbuf) >= 1;
}

// GdkPixbuf's loaders (PNG, JPEG, TIFF, WebP, HEIF among them) hand the
// file's ICC profile over as the "icc-profile" option, in base64. One larger
// than the host reads is left undecoded, and ignored.
FileColour embeddedProfile(GdkPixbuf* pixbuf) {
    const gchar* text = gdk_pixbuf_get_option(pixbuf, "icc-profile");
    if (!text) return {};
    FileColour colour;
    colour.unusable = true;
    const size_t textLength = std::strlen(text);
    if (textLength / 4 * 3 > vrel::maxProfileBytes + 2) return colour;
    gsize size = 0;
    guchar* bytes = g_base64_decode(text, &size);
    if (bytes && size > 0 && size <= vrel::maxProfileBytes) {
        colour.profile.assign(bytes, bytes + size);
        colour.unusable = false;
    }
    g_free(bytes);
    return colour;
}

// A WebP file's ICCP chunk, which GdkPixbuf's WebP loader does not pass on;
// an empty one or one larger than the host reads is ignored. The chunks
// follow the 12-byte RIFF header, each padded to an even length.
FileColour webpProfile(const uint8_t* data, size_t length) {
    auto le32 = [](const uint8_t* p) {
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
    };
    size_t at = 12;
    while (at <= length && length - at >= 8) {
        const uint64_t size = le32(data + at + 4);
        if (size > length - at - 8) return {};
        if (std::memcmp(data + at, "ICCP", 4) == 0) {
            if (size == 0 || size > vrel::maxProfileBytes) return FileColour{{}, true};
            return FileColour{std::vector<uint8_t>(data + at + 8, data + at + 8 + size), false};
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

// A profile that cannot describe the picture as it is delivered goes no
// further (see profile_fit.h).
void fitToPicture(FileColour& colour, StoredColours picture) {
    if (colour.profile.empty() || profileFits(colour.profile.data(), colour.profile.size(), picture)) return;
    colour.profile.clear();
    colour.unusable = true;
}

// A lossy WebP photo reduced by libwebp while it decodes, straight into the
// reply's layout. Pictures with alpha or animation are left to GdkPixbuf
// (false), so that their reduction weighs colours by their alpha.
bool webpReduced(const uint8_t* data, size_t length, Size wanted, ReducedPicture& picture, Outcome& outcome) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return false;
    if (WebPGetFeatures(data, length, &config.input) != VP8_STATUS_OK) {
        outcome = Outcome::Damaged;
        return true;
    }
    const WebPBitstreamFeatures& features = config.input;
    if (features.has_alpha || features.has_animation) return false;
    if (!withinBudget(PictureKind::WebP, features.width, features.height)) {
        outcome = Outcome::TooLarge;
        return true;
    }
    const double scale = coveringScale(features.width, features.height, wanted);
    picture.width = scaledSide(features.width, scale);
    picture.height = scaledSide(features.height, scale);
    picture.channels = 3;
    const uint64_t stride = replyStride(picture.width, 24);
    picture.pixels.assign(static_cast<size_t>(stride * static_cast<uint64_t>(picture.height)), 0);
    if (scale < 1) {
        config.options.use_scaling = 1;
        config.options.scaled_width = picture.width;
        config.options.scaled_height = picture.height;
    }
    config.output.colorspace = MODE_BGR;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = picture.pixels.data();
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = picture.pixels.size();
    const VP8StatusCode status = WebPDecode(data, length, &config);
    WebPFreeDecBuffer(&config.output);
    outcome = status == VP8_STATUS_OK ? Outcome::Done : Outcome::Damaged;
    return true;
}

// Reduces the picture by the largest whole factor that keeps `wanted`; false
// when no factor of 2 or more keeps it.
bool reduceByBlocks(const GdkPixbuf* source, Size wanted, ReducedPicture& picture) {
    const int width = gdk_pixbuf_get_width(source);
    const int height = gdk_pixbuf_get_height(source);
    const int factor = blockFactor(width, height, wanted);
    if (factor < 2) return false;
    reduceByBlocks(gdk_pixbuf_read_pixels(source), width, height, gdk_pixbuf_get_n_channels(source),
                   static_cast<size_t>(gdk_pixbuf_get_rowstride(source)), factor, picture);
    return true;
}

// Whether the orientation turned the picture a quarter.
bool turnedByOrientation(const GdkPixbuf* decoded) {
    const gchar* orientation = gdk_pixbuf_get_option(const_cast<GdkPixbuf*>(decoded), "orientation");
    return orientation && orientation[0] >= '5' && orientation[0] <= '8' && orientation[1] == '\0';
}

}  // namespace

bool canRead(PictureKind kind) { return !availableLoader(kind).empty(); }

Outcome measurePicture(PictureKind kind, const uint8_t* data, size_t length, Measurement& measurement) {
    if (isContainer(kind)) {
        if (!canRead(kind)) return Outcome::Unreadable;
        ContainerPicture picture;
        if (!readContainer(kind, data, length, picture)) return Outcome::Damaged;
        measurement = Measurement{picture.width, picture.height, picture.depth};
        return Outcome::Done;
    }
    Session session;
    session.kind = kind;
    session.sizeOnly = true;
    bool failed = false;
    if (!runLoader(session, data, length, failed)) return Outcome::Unreadable;
    if (!session.sized || session.size.width < 1 || session.size.height < 1) return Outcome::Damaged;
    measurement = Measurement{session.size.width, session.size.height, storedDepth(kind, data, length)};
    return Outcome::Done;
}

Outcome readPicture(PictureKind kind, const uint8_t* data, size_t length, Size wanted, Pixbuf& picture,
                    ReducedPicture& reduced, FileColour& colour) {
    if (!endsWhereItShould(kind, data, length)) return Outcome::Damaged;
    if (kind == PictureKind::WebP && isWanted(wanted)) {
        Outcome outcome = Outcome::Done;
        if (webpReduced(data, length, wanted, reduced, outcome)) {
            if (outcome == Outcome::Done) {
                colour = webpProfile(data, length);
                fitToPicture(colour, StoredColours::Rgb);
            }
            return outcome;
        }
    }
    ContainerPicture header;
    if (isContainer(kind)) {
        if (!canRead(kind)) return Outcome::Unreadable;
        if (!readContainer(kind, data, length, header)) return Outcome::Damaged;
        if (!withinBudget(kind, header.width, header.height)) return Outcome::TooLarge;
        if (kind == PictureKind::Heif && isWanted(wanted)) {
            if (!decodeHeifReduced(data, length, wanted, reduced)) return Outcome::Damaged;
            colour = std::move(header.colour);
            return Outcome::Done;
        }
    }
    Session session;
    session.kind = kind;
    if (kind == PictureKind::Svg) session.wanted = wanted;
    bool failed = false;
    const Loader loader = runLoader(session, data, length, failed);
    if (!loader) return Outcome::Unreadable;
    if (session.tooLarge) return Outcome::TooLarge;
    GdkPixbuf* decoded = failed ? nullptr : gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!decoded || !isPlainRgb(decoded)) return Outcome::Damaged;
    if (reportsRows(kind) && !everyRowDone(session)) return Outcome::Damaged;
    // A loader that never told its size is held to the budget afterwards.
    if (!session.sized && !withinBudget(kind, gdk_pixbuf_get_width(decoded), gdk_pixbuf_get_height(decoded)))
        return Outcome::TooLarge;
    // Read from the loader's own picture: a turned copy has no options.
    colour = embeddedProfile(decoded);
    GdkPixbuf* source = decoded;
    Pixbuf converted;
    if (kind == PictureKind::Jpeg && isCmykProfile(colour.profile)) {
        converted = cmykJpegInSrgb(data, length, colour.profile);
        if (converted && gdk_pixbuf_get_width(converted.get()) == gdk_pixbuf_get_width(decoded) &&
            gdk_pixbuf_get_height(converted.get()) == gdk_pixbuf_get_height(decoded)) {
            if (const gchar* orientation = gdk_pixbuf_get_option(decoded, "orientation"))
                gdk_pixbuf_set_option(converted.get(), "orientation", orientation);
            source = converted.get();
            // Already sRGB.
            colour.profile.clear();
        }
    }
    Pixbuf oriented(gdk_pixbuf_apply_embedded_orientation(source));
    if (!oriented || !isPlainRgb(oriented.get())) return Outcome::TooLarge;
    // A size asked for as the file stands is kept either way round once the
    // orientation has turned the picture.
    if (kind != PictureKind::Svg && isWanted(wanted)) {
        const int32_t longer = std::max(wanted.width, wanted.height);
        if (turnedByOrientation(decoded)) wanted = Size{longer, longer};
    }
    if (kind == PictureKind::Svg || !reduceByBlocks(oriented.get(), wanted, reduced)) picture = std::move(oriented);
    const bool given = !colour.profile.empty() || colour.unusable;
    if (!given && kind == PictureKind::WebP) colour = webpProfile(data, length);
    if (!given && kind == PictureKind::Png && pngHasProfileChunk(data, length)) colour.unusable = true;
    // The HEIF and AVIF loaders pass no colour on; the boxes tell it.
    if (!given && isContainer(kind))
        colour = std::move(header.colour);
    else
        fitToPicture(colour, storedColours(kind, data, length));
    return Outcome::Done;
}

}  // namespace velloquin_gdkpixbuf
