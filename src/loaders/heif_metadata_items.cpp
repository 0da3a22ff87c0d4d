/*
 * Checks a HEIF or AVIF file's metadata sizes by walking its boxes, without decoding anything.
 * heifMetadataFits steps over the top-level boxes by their headers until it finds the meta box,
 * then loads that one whole. Inside it, the iinf box tells which item ids are Exif or MIME, and
 * the iloc box gives the extents whose lengths are summed for those ids. BoxReader does the bounds
 * checking for the loaded bytes, and a failed read makes the whole check return false.
 */
#include "loaders/heif_metadata_items.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace vrel {

namespace {

struct Box {
    char type[4] = {};
    uint64_t contentStart = 0;  // from the start of the box's parent
    uint64_t contentLength = 0;
};

// Big-endian fields of a box, read from its start; every read past the end
// fails the whole walk.
class BoxReader {
public:
    BoxReader(const uint8_t* data, uint64_t length) : data_(data), length_(length) {}

    bool done() const { return at_ >= length_; }
    uint64_t at() const { return at_; }
    // Cannot wrap below zero: number() and skip() compare against it before they move at_, so at_
    // never passes length_.
    uint64_t left() const { return length_ - at_; }

    std::optional<uint64_t> number(unsigned bytes) {
        // More than 8 bytes would not fit the result. A width of 0 is valid and yields 0 without
        // moving, which itemsWithinBounds relies on for fields that a file leaves out.
        if (bytes > 8 || left() < bytes) return std::nullopt;
        uint64_t value = 0;
        for (unsigned i = 0; i < bytes; ++i) value = value << 8 | data_[at_ + i];
        at_ += bytes;
        return value;
    }

    bool skip(uint64_t bytes) {
        if (left() < bytes) return false;
        at_ += bytes;
        return true;
    }

    // Unchecked: callers make sure through left() that enough bytes follow before they look at
    // them.
    const uint8_t* here() const { return data_ + at_; }
    BoxReader content(const Box& box) const;

private:
    const uint8_t* data_;
    uint64_t length_;
    uint64_t at_ = 0;
};

// The next box among `reader`'s, moved past; a size of 0 means the rest of
// the parent.
std::optional<Box> nextBox(BoxReader& reader) {
    const uint64_t start = reader.at();
    const std::optional<uint64_t> size32 = reader.number(4);
    if (!size32 || reader.left() < 4) return std::nullopt;
    Box box;
    std::memcpy(box.type, reader.here(), 4);
    reader.skip(4);
    uint64_t size = *size32;
    if (size == 1) {
        const std::optional<uint64_t> large = reader.number(8);
        if (!large) return std::nullopt;
        size = *large;
    } else if (size == 0) {
        // Counts the header bytes already read as well, because a box's size includes its own
        // header.
        size = reader.left() + (reader.at() - start);
    }
    const uint64_t header = reader.at() - start;
    // The first test keeps size - header from wrapping, and subtracting rather than adding keeps a
    // huge 64-bit size from overflowing. A size of 20 with an 8-byte header leaves 12 bytes of
    // content.
    if (size < header || size - header > reader.left()) return std::nullopt;
    box.contentStart = reader.at();
    box.contentLength = size - header;
    reader.skip(box.contentLength);
    return box;
}

// `box` must come from nextBox on this same reader, since contentStart counts from data_; how far
// the reader has moved since does not matter.
BoxReader BoxReader::content(const Box& box) const { return BoxReader(data_ + box.contentStart, box.contentLength); }

bool isType(const Box& box, const char* type) { return std::memcmp(box.type, type, 4) == 0; }

enum class ItemKind { Exif, Mime };

// iinf: the metadata items by their ids. Entries before version 2 carry no
// item type and are no metadata of ours.
bool readItemKinds(BoxReader iinf, std::map<uint32_t, ItemKind>& kinds) {
    const std::optional<uint64_t> version = iinf.number(1);
    if (!version || !iinf.skip(3)) return false;
    // Only the width of the entry count matters here; its value is dropped, as the loop runs to
    // the end of the box.
    if (!iinf.number(*version == 0 ? 2 : 4)) return false;
    while (!iinf.done()) {
        const std::optional<Box> box = nextBox(iinf);
        if (!box) return false;
        if (!isType(*box, "infe")) continue;
        BoxReader infe = iinf.content(*box);
        const std::optional<uint64_t> infeVersion = infe.number(1);
        if (!infeVersion || !infe.skip(3)) return false;
        if (*infeVersion < 2) continue;
        const std::optional<uint64_t> id = infe.number(*infeVersion == 2 ? 2 : 4);
        // The two skipped bytes are the protection index, which stands between the id and the item
        // type.
        if (!id || !infe.skip(2) || infe.left() < 4) return false;
        if (std::memcmp(infe.here(), "Exif", 4) == 0) kinds[static_cast<uint32_t>(*id)] = ItemKind::Exif;
        if (std::memcmp(infe.here(), "mime", 4) == 0) kinds[static_cast<uint32_t>(*id)] = ItemKind::Mime;
    }
    return true;
}

// iloc: each metadata item's length, the sum of its extents; an extent of
// length 0 runs to the end of the file.
bool itemsWithinBounds(BoxReader iloc, const std::map<uint32_t, ItemKind>& kinds, uint64_t fileSize) {
    const std::optional<uint64_t> version = iloc.number(1);
    if (!version || *version > 2 || !iloc.skip(3)) return false;
    const std::optional<uint64_t> sizes = iloc.number(2);
    if (!sizes) return false;
    // Four 4-bit field widths, in bytes: 0x4480 means 4-byte offsets, 4-byte lengths and 8-byte
    // base offsets.
    const unsigned offsetSize = static_cast<unsigned>(*sizes >> 12 & 0xF);
    const unsigned lengthSize = static_cast<unsigned>(*sizes >> 8 & 0xF);
    const unsigned baseOffsetSize = static_cast<unsigned>(*sizes >> 4 & 0xF);
    const unsigned indexSize = *version == 0 ? 0 : static_cast<unsigned>(*sizes & 0xF);
    const std::optional<uint64_t> itemCount = iloc.number(*version < 2 ? 2 : 4);
    if (!itemCount) return false;
    // A false, huge item count cannot keep this running: an item takes at least 6 bytes, so
    // reading soon fails at the end of the box.
    for (uint64_t item = 0; item < *itemCount; ++item) {
        const std::optional<uint64_t> id = iloc.number(*version < 2 ? 2 : 4);
        if (!id || (*version > 0 && !iloc.skip(2)) || !iloc.skip(2 + baseOffsetSize)) return false;
        const std::optional<uint64_t> extents = iloc.number(2);
        if (!extents) return false;
        uint64_t length = 0;
        for (uint64_t extent = 0; extent < *extents; ++extent) {
            if (!iloc.skip(indexSize + offsetSize)) return false;
            const std::optional<uint64_t> extentLength = iloc.number(lengthSize);
            if (!extentLength) return false;
            // The cap keeps the sum from wrapping: at most 65535 extents of 2^40 stay below 2^56,
            // while a single capped one is still far over either limit.
            length += *extentLength == 0 ? fileSize : std::min(*extentLength, uint64_t{1} << 40);
        }
        // Looked up only after the extents are read, because they have to be passed to reach the
        // next item.
        const auto kind = kinds.find(static_cast<uint32_t>(*id));
        if (kind == kinds.end()) continue;
        if (length > (kind->second == ItemKind::Exif ? largestExifItem : largestXmpItem)) return false;
    }
    return true;
}

}  // namespace

bool heifMetadataFits(DataReadStream& stream, uint32_t size) {
    // Top-level boxes: their headers only, up to the meta box.
    uint64_t at = 0;
    while (at + 8 <= size) {
        if (at > static_cast<uint64_t>(INT32_MAX)) return false;
        // Enough for the longest header: 4 bytes of size, 4 of type and 8 of large size.
        uint8_t head[16] = {};
        stream.seek(static_cast<int32_t>(at), SeekOrigin::Begin);
        const uint32_t got = stream.read(head, sizeof head);
        BoxReader header(head, got);
        const std::optional<uint64_t> size32 = header.number(4);
        if (!size32 || !header.skip(4)) return false;
        uint64_t boxSize = *size32;
        if (boxSize == 1) {
            const std::optional<uint64_t> large = header.number(8);
            if (!large) return false;
            boxSize = *large;
        } else if (boxSize == 0) {
            boxSize = size - at;
        }
        // A box at least as long as its header also means that `at` grows on each round, so the
        // walk ends.
        if (boxSize < header.at() || boxSize > size - at) return false;
        if (std::memcmp(head + 4, "meta", 4) != 0) {
            at += boxSize;
            continue;
        }
        // Checked before the allocation below, whose size comes from the file.
        if (boxSize > largestMetaBox) return false;
        std::vector<uint8_t> meta(static_cast<size_t>(boxSize - header.at()));
        stream.seek(static_cast<int32_t>(at + header.at()), SeekOrigin::Begin);
        if (stream.read(meta.data(), static_cast<uint32_t>(meta.size())) != meta.size()) return false;
        BoxReader children(meta.data(), meta.size());
        if (!children.skip(4)) return false;  // version and flags
        std::map<uint32_t, ItemKind> kinds;
        // Held back until all children are read, since iloc may come before the iinf that fills
        // `kinds`. It points into `meta`, which must stay alive and unresized.
        std::optional<BoxReader> iloc;
        while (!children.done()) {
            const std::optional<Box> box = nextBox(children);
            if (!box) return false;
            const BoxReader content = children.content(*box);
            if (isType(*box, "iinf") && !readItemKinds(content, kinds)) return false;
            if (isType(*box, "iloc")) iloc = content;
        }
        // Without an iloc box no item has a length to check, so the file fits.
        return !iloc || itemsWithinBounds(*iloc, kinds, size);
    }
    // No meta box was found.
    return false;
}

}  // namespace vrel
