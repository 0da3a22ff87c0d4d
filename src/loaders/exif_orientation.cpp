/*
 * Lets libexif parse a prefixed EXIF block into an object freed on every return path, then checks
 * the tag's form and range before converting it.
 */
#include "loaders/exif_orientation.h"

#include <libexif/exif-data.h>

#include <memory>

namespace vrel {

namespace {

struct ExifDataRelease {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

}  // namespace

Orientation exifOrientation(const uint8_t* block, size_t length) {
    static constexpr uint8_t exifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    if (!block || length < sizeof exifHeader) return Orientation::Upright;
    for (size_t i = 0; i < sizeof exifHeader; ++i) {
        if (block[i] != exifHeader[i]) return Orientation::Upright;
    }
    std::unique_ptr<ExifData, ExifDataRelease> data(exif_data_new());
    if (!data) return Orientation::Upright;
    // Only read: libexif would otherwise add missing entries and "fix" the ones it finds.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), block, static_cast<unsigned int>(length));
    ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    // exif_get_short reads two bytes without knowing the size, so the entry must first prove it
    // holds them.
    if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || !entry->data || entry->size < 2)
        return Orientation::Upright;
    // The block sets its own byte order: bytes 00 06 mean 6 in Motorola order but 1536 in Intel
    // order.
    const ExifShort value = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
    // The cast checks nothing: 0 or 9 would become an Orientation with no enumerator.
    if (value < 1 || value > 8) return Orientation::Upright;
    return static_cast<Orientation>(value);
}

}  // namespace vrel
