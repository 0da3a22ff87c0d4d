#include "app/picture_preparation.h"

#include <optional>

#include "app/decode_switches.h"
#include "app/decode_plan.h"
#include "image/alpha.h"
#include "image/colour_conversion.h"
#include "image/image.h"
#include "loaders/image_loader.h"
#include "loaders/loader_fallback.h"
#include "loaders/memory_budget.h"
#include "settings/print_settings.h"
#include "vrel/error.h"
#include "vrel/file_stream.h"
#include "vrel/stream.h"

namespace app {

namespace {

// The header's size, or none when the header cannot be read: decoding then
// decides, with its own message, whether the file fails.
std::optional<vrel::ImageInfo> readHeader(const vrel::PrintSettings& settings, int32_t kind,
                                          vrel::DataReadStream& stream) {
    const uint32_t start = stream.tell();
    std::optional<vrel::ImageInfo> info;
    try {
        info = vrel::readInfoWithFallback(decodeSwitches(settings), kind, stream);
    } catch (const vrel::Error&) {
    }
    stream.seek(static_cast<int32_t>(start), vrel::SeekOrigin::Begin);
    return info;
}

void flattenAlpha(int32_t alphaMode, vrel::Image& image) {
    bool hasAlpha = image.bitCount() == 32 || (image.bitCount() == 8 && image.alphaTable);
    if (!hasAlpha) return;
    vrel::Image flat;
    if (alphaMode == vrel::AlphaIgnore) {
        vrel::dropAlpha(flat, image);
    } else {
        vrel::compositeOver(flat, image, alphaMode == vrel::AlphaOverWhite ? 255 : 0);
    }
    image.swap(flat);
}

// The page turns the picture as it draws it; a decoder that turned it
// already, in its pixels or by marking it, leaves nothing to do.
void turnToCell(const DecodePlan& plan, vrel::Image& image) {
    if (image.turnedOnPage || !plan.turns(image.pictureWidth(), image.pictureHeight())) return;
    image.turnedOnPage = true;
}

}  // namespace

uint64_t preparationBytes(int64_t width, int64_t height) { return vrel::workingBytes(width, height, 8); }

void preparePicture(const std::string& path, int32_t kind, const vrel::PrintSettings& settings, const DecodePlan& plan,
                    vrel::ColourConverter& colours, vrel::Image& image, const std::function<void(uint64_t)>& decoding,
                    std::optional<int64_t> cell) {
    {
        // The file is closed as soon as it is decoded, before anything else is done.
        vrel::FileReadStream stream(path);
        const std::optional<vrel::ImageInfo> info = readHeader(settings, kind, stream);
        if (decoding) decoding(info ? preparationBytes(info->width, info->height) : UINT64_MAX);
        vrel::DecodeRequest request;
        if (info) {
            request.sufficientSize = plan.sufficientSize(info->width, info->height);
            request.quarterTurn = plan.turns(info->width, info->height);
            request.header = info;
        }
        vrel::decodeWithFallback(decodeSwitches(settings), kind, stream, image, request);
    }
    flattenAlpha(settings.alphaMode, image);
    // After flattening, so that the white or black under a transparent
    // picture is converted with it and stays white or black.
    colours.convertToSrgb(image);
    turnToCell(plan, image);
    if (cell) plan.fitToCell(image, *cell);
}

}  // namespace app
