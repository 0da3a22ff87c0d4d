#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vrel {
class ColourConverter;
class Image;
struct PrintSettings;
}  // namespace vrel

namespace app {

class DecodePlan;

// The most a width x height picture may hold while it is prepared: the
// decoded picture and one transformed copy, at most 32 bits a pixel each.
// Sides below 1 give UINT64_MAX, which no budget holds.
uint64_t preparationBytes(int64_t width, int64_t height);

// Reads one file and makes the picture that the printer draws from it, with
// the calling thread's loaders: its size read from its header, decoded no
// larger than the sheet shows it (the file is closed as soon as that is
// done), transparency flattened, its colours converted to sRGB by `colours`
// where the file describes them, turned to its cell by its whole size (by
// the decoder as it places the pixels, where it can).
// Before decoding, `decoding` (when given) is told what the picture may
// take: preparationBytes of its header's size, or UINT64_MAX when the header
// could not be read. A picture whose header cannot be read is still decoded
// whole: decoding alone decides whether the file fails, and with its message.
// Given `cell`, the picture is then fitted to that cell of the run, which
// leaves the printer only the handing over.
void preparePicture(const std::string& path, int32_t kind, const vrel::PrintSettings& settings, const DecodePlan& plan,
                    vrel::ColourConverter& colours, vrel::Image& image,
                    const std::function<void(uint64_t)>& decoding = {}, std::optional<int64_t> cell = {});

}  // namespace app
