#include "loaders/exif_facts.h"

#include <avif/avif.h>
#include <libexif/exif-data.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "loaders/heif_metadata_items.h"
#include "vrel/error.h"
#include "vrel/file_stream.h"
#include "vrel/stream.h"
#include "vrel/utf8.h"

namespace vrel {

namespace {

constexpr uint8_t exifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
// A JPEG segment, and so libexif, holds at most 64 KiB; a larger block is no
// camera's, and only its start can be read.
constexpr size_t largestBlock = 0xFFFF;
// A text field longer than this is damage, not a camera's name.
constexpr size_t longestText = 120;

struct ExifDataRelease {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

bool startsWith(const uint8_t* data, size_t length, const void* prefix, size_t prefixLength) {
    return length >= prefixLength && std::memcmp(data, prefix, prefixLength) == 0;
}

bool isTiffHeader(const uint8_t* data, size_t length) {
    return startsWith(data, length, "II*\0", 4) || startsWith(data, length, "MM\0*", 4);
}

ExifEntry* entryOf(ExifData* data, ExifTag tag) {
    for (ExifIfd ifd : {EXIF_IFD_EXIF, EXIF_IFD_0}) {
        if (ExifEntry* entry = exif_content_get_entry(data->ifd[ifd], tag)) return entry;
    }
    return nullptr;
}

// The entry's values are as many as it says and each as large as its format:
// a count that lies about the data behind it gives nothing.
bool holds(const ExifEntry* entry, ExifFormat format) {
    if (!entry || entry->format != format || entry->components < 1 || !entry->data) return false;
    const unsigned long each = exif_format_get_size(format);
    return each > 0 && entry->size / each >= entry->components;
}

// Printable text: controls become spaces, runs of spaces one, ends trimmed;
// bytes that are not UTF-8 are dropped.
std::string cleanText(const char* data, size_t size) {
    std::string text;
    for (size_t at = 0; at < size && data[at] != '\0'; ++at) {
        const auto byte = static_cast<unsigned char>(data[at]);
        if (byte < 0x20 || byte == 0x7F) {
            if (!text.empty() && text.back() != ' ') text += ' ';
            continue;
        }
        if (byte >= 0x80) {
            char32_t codePoint = 0;
            const size_t length = vrel::utf8Sequence(std::string_view(data + at, size - at), codePoint);
            // The C1 controls, U+0080 … U+009F, are no text either, and marks
            // that reorder or break the line would turn the whole caption.
            if (length > 0 && vrel::isLayoutControl(codePoint)) {
                if (!text.empty() && text.back() != ' ') text += ' ';
            } else if (length > 0 && codePoint >= 0xA0) {
                text.append(data + at, length);
            }
            if (length > 0) at += length - 1;
            continue;
        }
        if (byte == ' ' && (text.empty() || text.back() == ' ')) continue;
        text += static_cast<char>(byte);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.size() > longestText) {
        size_t cut = longestText;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    return text;
}

std::string asciiOf(ExifData* data, ExifTag tag) {
    ExifEntry* entry = entryOf(data, tag);
    if (!holds(entry, EXIF_FORMAT_ASCII)) return {};
    return cleanText(reinterpret_cast<const char*>(entry->data), entry->size);
}

std::optional<Rational> rationalOf(ExifData* data, ExifTag tag, ExifByteOrder order) {
    ExifEntry* entry = entryOf(data, tag);
    if (!holds(entry, EXIF_FORMAT_RATIONAL)) return std::nullopt;
    const ExifRational value = exif_get_rational(entry->data, order);
    if (value.denominator == 0 || value.numerator == 0) return std::nullopt;
    return Rational{value.numerator, value.denominator};
}

std::optional<uint32_t> isoOf(ExifData* data, ExifByteOrder order) {
    ExifEntry* entry = entryOf(data, EXIF_TAG_ISO_SPEED_RATINGS);
    if (holds(entry, EXIF_FORMAT_SHORT)) {
        const ExifShort value = exif_get_short(entry->data, order);
        if (value > 0) return value;
    }
    if (holds(entry, EXIF_FORMAT_LONG)) {
        const ExifLong value = exif_get_long(entry->data, order);
        if (value > 0) return value;
    }
    return std::nullopt;
}

// "YYYY:MM:DD HH:MM:SS", each field in its range; seconds may be missing.
std::optional<CaptureTime> timeOf(ExifData* data) {
    ExifEntry* entry = entryOf(data, EXIF_TAG_DATE_TIME_ORIGINAL);
    if (!holds(entry, EXIF_FORMAT_ASCII) || entry->size < 16) return std::nullopt;
    const char* text = reinterpret_cast<const char*>(entry->data);
    auto number = [&](size_t at, size_t digits) -> int32_t {
        int32_t value = 0;
        for (size_t i = at; i < at + digits; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    if (text[4] != ':' || text[7] != ':' || text[10] != ' ' || text[13] != ':') return std::nullopt;
    CaptureTime time{number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2), 0};
    if (entry->size >= 19 && text[16] == ':') time.second = std::max(number(17, 2), -1);
    if (time.year < 1 || time.month < 1 || time.month > 12 || time.day < 1 || time.day > 31 || time.hour < 0 ||
        time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 || time.second > 60)
        return std::nullopt;
    return time;
}

std::string cameraName(const std::string& make, const std::string& model) {
    if (model.empty()) return make;
    if (make.empty()) return model;
    // Most models repeat their maker ("Canon" "Canon EOS R5").
    if (model.size() >= make.size()) {
        bool repeats = true;
        for (size_t i = 0; i < make.size() && repeats; ++i)
            repeats =
                std::tolower(static_cast<unsigned char>(make[i])) == std::tolower(static_cast<unsigned char>(model[i]));
        if (repeats) return model;
    }
    return make + " " + model;
}

// The TIFF structure inside an Exif item of a HEIF or AVIF file: after a
// four-byte offset to its header, or from the start.
ExifFacts factsFromItem(const uint8_t* data, size_t size) {
    if (isTiffHeader(data, size) || startsWith(data, size, exifHeader, sizeof exifHeader))
        return exifFactsFromBlock(data, size);
    if (size < 4) return {};
    const uint64_t offset = uint64_t{data[0]} << 24 | uint64_t{data[1]} << 16 | uint64_t{data[2]} << 8 | data[3];
    if (offset > size - 4) return {};
    return exifFactsFromBlock(data + 4 + offset, size - 4 - offset);
}

uint32_t bigEndian32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

uint32_t littleEndian32(const uint8_t* bytes) {
    return uint32_t{bytes[3]} << 24 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[1]} << 8 | bytes[0];
}

std::vector<uint8_t> readAt(DataReadStream& stream, uint32_t at, uint32_t count) {
    // Streams seek by a signed offset; beyond it lies nothing we read.
    if (at > static_cast<uint32_t>(INT32_MAX)) return {};
    std::vector<uint8_t> bytes(count);
    stream.seek(static_cast<int32_t>(at), SeekOrigin::Begin);
    bytes.resize(stream.read(bytes.data(), count));
    return bytes;
}

// APP1 "Exif" segments come before the scan.
ExifFacts jpegFacts(DataReadStream& stream, uint32_t size) {
    uint32_t at = 2;
    while (at + 4 <= size) {
        const std::vector<uint8_t> marker = readAt(stream, at, 4);
        if (marker.size() < 4 || marker[0] != 0xFF) return {};
        if (marker[1] == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker[1] == 0xDA || marker[1] == 0xD9) return {};
        const uint32_t length = uint32_t{marker[2]} << 8 | marker[3];
        if (length < 2) return {};
        if (marker[1] == 0xE1) {
            const std::vector<uint8_t> segment = readAt(stream, at + 4, length - 2);
            if (startsWith(segment.data(), segment.size(), exifHeader, sizeof exifHeader))
                return exifFactsFromBlock(segment.data(), segment.size());
        }
        at += 2 + length;
    }
    return {};
}

ExifFacts pngFacts(DataReadStream& stream, uint32_t size) {
    uint32_t at = 8;
    while (at + 8 <= size) {
        const std::vector<uint8_t> head = readAt(stream, at, 8);
        if (head.size() < 8) return {};
        const uint32_t length = bigEndian32(head.data());
        if (std::memcmp(head.data() + 4, "eXIf", 4) == 0) {
            const std::vector<uint8_t> chunk = readAt(stream, at + 8, std::min<uint32_t>(length, largestBlock));
            return exifFactsFromBlock(chunk.data(), chunk.size());
        }
        if (std::memcmp(head.data() + 4, "IEND", 4) == 0 || length > size) return {};
        at += 12 + length;
        if (at < 12 + length) return {};  // wrapped
    }
    return {};
}

// RIFF chunks are padded to an even length; EXIF usually comes last.
ExifFacts webpFacts(DataReadStream& stream, uint32_t size) {
    uint32_t at = 12;
    while (at + 8 <= size) {
        const std::vector<uint8_t> head = readAt(stream, at, 8);
        if (head.size() < 8) return {};
        const uint32_t length = littleEndian32(head.data() + 4);
        if (std::memcmp(head.data(), "EXIF", 4) == 0) {
            const std::vector<uint8_t> chunk = readAt(stream, at + 8, std::min<uint32_t>(length, largestBlock));
            return exifFactsFromBlock(chunk.data(), chunk.size());
        }
        if (length > size) return {};
        const uint32_t next = at + 8 + length + (length & 1);
        if (next <= at) return {};
        at = next;
    }
    return {};
}

// The tags a caption reads, by the directory that holds them.
constexpr uint16_t ifd0Tags[] = {0x010F, 0x0110};
constexpr uint16_t exifTags[] = {0x829A, 0x829D, 0x8827, 0x9003, 0x920A, 0xA434};
constexpr uint16_t exifPointerTag = 0x8769;
// Entries a directory may hold before it is taken for damage.
constexpr uint16_t mostEntries = 1000;

struct TiffEntry {
    uint8_t head[8];  // tag, type, count as stored
    std::vector<uint8_t> value;
};

// A TIFF file's directories may lie anywhere in it, past the 64 KiB that
// libexif reads: the entries a caption needs are copied, in the file's own
// byte order, into a small TIFF structure of their own.
class TiffDirectories {
public:
    TiffDirectories(DataReadStream& stream, bool bigEndian) : stream_(stream), bigEndian_(bigEndian) {}

    // The wanted entries of the directory at `offset`, and the value of its
    // EXIF pointer, if it has one.
    std::vector<TiffEntry> read(uint32_t offset, const uint16_t* tags, size_t tagCount,
                                std::optional<uint32_t>* exifPointer) {
        std::vector<TiffEntry> entries;
        const std::vector<uint8_t> countBytes = readAt(stream_, offset, 2);
        if (countBytes.size() < 2) return entries;
        const uint16_t count = get16(countBytes.data());
        if (count > mostEntries) return entries;
        const std::vector<uint8_t> table = readAt(stream_, offset + 2, 12u * count);
        for (size_t at = 0; at + 12 <= table.size(); at += 12) {
            const uint8_t* entry = table.data() + at;
            const uint16_t tag = get16(entry);
            const uint16_t type = get16(entry + 2);
            const uint32_t values = get32(entry + 4);
            if (tag == exifPointerTag && exifPointer && (type == 4 || type == 13) && values == 1)
                *exifPointer = get32(entry + 8);
            if (std::find(tags, tags + tagCount, tag) == tags + tagCount) continue;
            const uint32_t each = type == 2 ? 1 : type == 3 ? 2 : type == 4 ? 4 : type == 5 ? 8 : 0;
            // A count that lies about what follows costs its entry.
            if (each == 0 || values == 0 || values > longestValue / each) continue;
            TiffEntry copied;
            std::memcpy(copied.head, entry, 8);
            const uint32_t bytes = values * each;
            if (bytes <= 4) {
                copied.value.assign(entry + 8, entry + 8 + bytes);
            } else {
                copied.value = readAt(stream_, get32(entry + 8), bytes);
                if (copied.value.size() != bytes) continue;
            }
            entries.push_back(std::move(copied));
        }
        return entries;
    }

    // A TIFF structure of IFD0's entries and the EXIF IFD's, the latter
    // pointed to from the former.
    std::vector<uint8_t> block(const std::vector<TiffEntry>& ifd0, const std::vector<TiffEntry>& exif) const {
        std::vector<uint8_t> out =
            bigEndian_ ? std::vector<uint8_t>{'M', 'M', 0, 42} : std::vector<uint8_t>{'I', 'I', 42, 0};
        put32(out, 8);
        const size_t exifStart = write(out, ifd0, true);
        put32At(out, exifStart, static_cast<uint32_t>(out.size()));
        write(out, exif, false);
        return out;
    }

private:
    static constexpr uint32_t longestValue = 1024;

    uint16_t get16(const uint8_t* bytes) const {
        return bigEndian_ ? static_cast<uint16_t>(bytes[0] << 8 | bytes[1])
                          : static_cast<uint16_t>(bytes[1] << 8 | bytes[0]);
    }
    uint32_t get32(const uint8_t* bytes) const { return bigEndian_ ? bigEndian32(bytes) : littleEndian32(bytes); }
    void put16(std::vector<uint8_t>& out, uint16_t value) const {
        out.push_back(static_cast<uint8_t>(bigEndian_ ? value >> 8 : value));
        out.push_back(static_cast<uint8_t>(bigEndian_ ? value : value >> 8));
    }
    void put32(std::vector<uint8_t>& out, uint32_t value) const {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (bigEndian_ ? 24 - 8 * i : 8 * i)));
    }
    void put32At(std::vector<uint8_t>& out, size_t at, uint32_t value) const {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (bigEndian_ ? 24 - 8 * i : 8 * i));
    }
    // Writes one directory and its long values; returns where its EXIF
    // pointer's value goes (0 without one).
    size_t write(std::vector<uint8_t>& out, const std::vector<TiffEntry>& entries, bool withExifPointer) const {
        const size_t start = out.size();
        const size_t count = entries.size() + (withExifPointer ? 1 : 0);
        put16(out, static_cast<uint16_t>(count));
        size_t valuesAt = start + 2 + 12 * count + 4;
        std::vector<uint8_t> values;
        size_t pointer = 0;
        for (const TiffEntry& entry : entries) {
            out.insert(out.end(), entry.head, entry.head + 8);
            if (entry.value.size() <= 4) {
                std::vector<uint8_t> inline4 = entry.value;
                inline4.resize(4, 0);
                out.insert(out.end(), inline4.begin(), inline4.end());
            } else {
                put32(out, static_cast<uint32_t>(valuesAt + values.size()));
                values.insert(values.end(), entry.value.begin(), entry.value.end());
            }
        }
        if (withExifPointer) {
            put16(out, exifPointerTag);
            put16(out, 4);
            put32(out, 1);
            pointer = out.size();
            put32(out, 0);
        }
        put32(out, 0);  // no next directory
        out.insert(out.end(), values.begin(), values.end());
        return pointer;
    }

    DataReadStream& stream_;
    bool bigEndian_;
};

ExifFacts tiffFacts(DataReadStream& stream, bool bigEndian) {
    TiffDirectories directories(stream, bigEndian);
    const std::vector<uint8_t> header = readAt(stream, 4, 4);
    if (header.size() < 4) return {};
    const uint32_t first = bigEndian ? bigEndian32(header.data()) : littleEndian32(header.data());
    std::optional<uint32_t> exifPointer;
    const std::vector<TiffEntry> ifd0 = directories.read(first, ifd0Tags, std::size(ifd0Tags), &exifPointer);
    std::vector<TiffEntry> exif;
    if (exifPointer && *exifPointer != first)
        exif = directories.read(*exifPointer, exifTags, std::size(exifTags), nullptr);
    const std::vector<uint8_t> block = directories.block(ifd0, exif);
    return exifFactsFromBlock(block.data(), block.size());
}

struct HeifContextRelease {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HeifHandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};

ExifFacts heifFacts(const std::string& path) {
    std::unique_ptr<heif_context, HeifContextRelease> context(heif_context_alloc());
    if (!context) return {};
    if (heif_context_read_from_file(context.get(), path.c_str(), nullptr).code != heif_error_Ok) return {};
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok) return {};
    std::unique_ptr<heif_image_handle, HeifHandleRelease> handle(primary);
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", &id, 1) < 1) return {};
    const size_t size = heif_image_handle_get_metadata_size(handle.get(), id);
    if (size == 0 || size > largestExifItem) return {};
    std::vector<uint8_t> item(size);
    if (heif_image_handle_get_metadata(handle.get(), id, item.data()).code != heif_error_Ok) return {};
    return factsFromItem(item.data(), item.size());
}

struct AvifDecoderRelease {
    void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};

ExifFacts avifFacts(const std::string& path) {
    std::unique_ptr<avifDecoder, AvifDecoderRelease> decoder(avifDecoderCreate());
    if (!decoder) return {};
    decoder->ignoreXMP = AVIF_TRUE;
    if (avifDecoderSetIOFile(decoder.get(), path.c_str()) != AVIF_RESULT_OK) return {};
    // Parsing reads the boxes and the metadata; no pixel is decoded.
    if (avifDecoderParse(decoder.get()) != AVIF_RESULT_OK || !decoder->image) return {};
    const avifRWData& exif = decoder->image->exif;
    if (!exif.data || exif.size == 0) return {};
    return factsFromItem(exif.data, exif.size);
}

}  // namespace

int64_t CaptureTime::sortKey() const {
    return ((((int64_t{year} * 100 + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 + second;
}

ExifFacts exifFactsFromBlock(const uint8_t* block, size_t length) {
    if (!block || length == 0) return {};
    const bool framedAlready = startsWith(block, length, exifHeader, sizeof exifHeader);
    if (!framedAlready && !isTiffHeader(block, length)) return {};
    const size_t frame = framedAlready ? 0 : sizeof exifHeader;
    const size_t kept = std::min(length, largestBlock - frame);
    std::vector<uint8_t> framed(frame + kept);
    std::memcpy(framed.data(), exifHeader, frame);
    std::memcpy(framed.data() + frame, block, kept);

    std::unique_ptr<ExifData, ExifDataRelease> data(exif_data_new());
    if (!data) return {};
    // Only read: libexif would otherwise add missing entries (a DateTime of
    // now among them) and "fix" the ones it finds.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), framed.data(), static_cast<unsigned int>(framed.size()));
    const ExifByteOrder order = exif_data_get_byte_order(data.get());

    ExifFacts facts;
    facts.taken = timeOf(data.get());
    facts.camera = cameraName(asciiOf(data.get(), EXIF_TAG_MAKE), asciiOf(data.get(), EXIF_TAG_MODEL));
    // LensModel (0xA434) has no name in older libexif.
    facts.lens = asciiOf(data.get(), static_cast<ExifTag>(0xA434));
    facts.exposure = rationalOf(data.get(), EXIF_TAG_EXPOSURE_TIME, order);
    facts.aperture = rationalOf(data.get(), EXIF_TAG_FNUMBER, order);
    facts.iso = isoOf(data.get(), order);
    facts.focal = rationalOf(data.get(), EXIF_TAG_FOCAL_LENGTH, order);
    return facts;
}

ExifFacts readExifFacts(const std::string& path) {
    try {
        uint8_t head[12] = {};
        uint32_t size = 0;
        {
            FileReadStream stream(path);
            size = stream.size();
            const uint32_t got = stream.read(head, sizeof head);
            if (startsWith(head, got, "\xFF\xD8", 2)) return jpegFacts(stream, size);
            if (startsWith(head, got, "\x89PNG\r\n\x1A\n", 8)) return pngFacts(stream, size);
            if (got == 12 && startsWith(head, got, "RIFF", 4) && std::memcmp(head + 8, "WEBP", 4) == 0)
                return webpFacts(stream, size);
            if (isTiffHeader(head, got)) return tiffFacts(stream, head[0] == 'M');
            if (got < 12 || std::memcmp(head + 4, "ftyp", 4) != 0) return {};
            // The libraries take what the boxes claim before they look.
            if (!heifMetadataFits(stream, size)) return {};
        }
        // ISO base media files: the brand says AVIF or HEIF.
        if (std::memcmp(head + 8, "avif", 4) == 0 || std::memcmp(head + 8, "avis", 4) == 0) return avifFacts(path);
        return heifFacts(path);
    } catch (const Error&) {
        return {};
    }
}

}  // namespace vrel
