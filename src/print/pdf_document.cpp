/*
 * Finds objects in a PDF by following its cross-reference tables from the newest to the oldest.
 * readTable must succeed before the lookups are of use: it fills the offsets, the newest trailer
 * and the object count that they and the writers of updates rely on. Each lookup then reads the
 * object from the file again and cuts its text at the right keyword. Text that does not fit gives
 * false or an empty optional, while a failed read throws. The free functions format and parse the
 * pieces that updates are made of.
 */
#include "print/pdf_document.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <regex>
#include <set>

namespace vrel {
namespace {

// Qt writes one classic cross-reference table and small dictionaries; these
// bounds only keep a damaged file from being read without end.
constexpr off_t tailLength = 1024;
// An object whose end keyword lies beyond this length is reported as not found; for head() it is
// enough that the stream's start lies within it.
constexpr size_t objectLimit = 64 * 1024;
// The program's own updates (colours, copies) are few.
constexpr int mostSections = 16;

// Returns fewer bytes than asked for when the file ends first; an interrupted read is repeated.
std::string readAt(int descriptor, off_t offset, size_t length) {
    std::string bytes(length, '\0');
    size_t done = 0;
    while (done < length) {
        const ssize_t count = ::pread(descriptor, bytes.data() + done, length - done, offset + off_t(done));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw PdfReadFailure{errno};
        if (count == 0) break;
        done += size_t(count);
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace

// The pattern needs a first group of digits. A number too large for long long makes std::stoll
// throw std::out_of_range, not PdfReadFailure.
std::optional<long long> pdfNumber(const std::string& text, const char* pattern) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(pattern))) return std::nullopt;
    return std::stoll(match[1].str());
}

std::string pdfReference(long long index) { return std::to_string(index) + " 0 R"; }

std::string pdfTableEntry(off_t offset) {
    // An entry is exactly 20 bytes plus the terminator, since readers step through the table by
    // that width: 1234 becomes "0000001234 00000 n", a space and a newline.
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offset));
    return entry;
}

bool PdfDocument::readTable() {
    const off_t tailStart = size_ > tailLength ? size_ - tailLength : 0;
    const std::string tail = readAt(descriptor_, tailStart, size_t(size_ - tailStart));
    // Each update ends with its own startxref, so the last one leads to the newest table.
    const size_t marker = tail.rfind("startxref");
    if (marker == std::string::npos) return false;
    const auto start = pdfNumber(tail.substr(marker), R"(^startxref\s+(\d+))");
    if (!start || *start <= 0 || *start >= size_) return false;
    tableOffset_ = off_t(*start);
    std::set<off_t> seen;
    off_t section = tableOffset_;
    for (int count = 0;; ++count) {
        // A chain that returns to a table already read, or goes on past sixteen tables, is
        // refused, so the loop must end.
        if (count == mostSections || !seen.insert(section).second) return false;
        std::string sectionTrailer;
        if (!readSection(section, sectionTrailer)) return false;
        if (count == 0) trailer_ = sectionTrailer;
        const auto previous = pdfNumber(sectionTrailer, R"(/Prev\s+(\d+))");
        if (!previous) break;
        if (*previous <= 0 || *previous >= size_) return false;
        section = off_t(*previous);
    }
    const auto objects = pdfNumber(trailer_, R"(/Size\s+(\d+))");
    // New objects are numbered from /Size, so it must lie above each number in the tables or an
    // update would overwrite an object.
    if (!objects || *objects < static_cast<long long>(offsets_.size())) return false;
    objectCount_ = *objects;
    return true;
}

bool PdfDocument::readSection(off_t offset, std::string& sectionTrailer) {
    const std::string table = readAt(descriptor_, offset, size_t(size_ - offset));
    if (table.compare(0, 4, "xref") != 0) return false;
    const size_t trailer = table.find("trailer");
    if (trailer == std::string::npos) return false;
    const std::regex section(R"((\d+) (\d+)\s*\n)");
    // Skips the word "xref"; each pass of the loop then takes one run, a "first count" line and
    // its entries.
    size_t position = 4;
    while (position < trailer) {
        std::smatch match;
        const std::string rest = table.substr(position, trailer - position);
        // At most two characters, the line end, may stand before the run's heading; anything
        // further off ends the table.
        if (!std::regex_search(rest, match, section) || match.position(0) > 2) break;
        const long long first = std::stoll(match[1].str());
        const long long count = std::stoll(match[2].str());
        position += size_t(match.position(0) + match.length(0));
        for (long long i = 0; i < count; ++i, position += 20) {
            if (position + 20 > trailer) return false;
            const std::string entry = table.substr(position, 18);
            // Character 17 follows the ten-digit offset, the five-digit generation and two spaces.
            // Entries other than "n" add no offset.
            if (entry[17] != 'n') continue;
            const auto index = size_t(first + i);
            // Numbers not yet listed hold -1, which text() treats as absent.
            if (offsets_.size() <= index) offsets_.resize(index + 1, -1);
            // Read newest first: an object an update replaced keeps its new offset.
            if (offsets_[index] < 0) offsets_[index] = std::stoll(entry.substr(0, 10));
        }
    }
    const size_t end = table.find("startxref", trailer);
    sectionTrailer = table.substr(trailer, end == std::string::npos ? std::string::npos : end - trailer);
    return true;
}

// Reads from the object's offset and returns what follows "n 0 obj", with the file position of
// that text. The heading must match the number asked for, so a wrong offset gives nothing instead
// of another object's text.
std::optional<std::pair<off_t, std::string>> PdfDocument::text(long long index) const {
    if (index <= 0 || size_t(index) >= offsets_.size() || offsets_[size_t(index)] < 0 ||
        offsets_[size_t(index)] >= size_)
        return std::nullopt;
    const off_t offset = off_t(offsets_[size_t(index)]);
    std::string text = readAt(descriptor_, offset, std::min<size_t>(objectLimit, size_t(size_ - offset)));
    const std::string head = std::to_string(index) + " 0 obj";
    if (text.compare(0, head.size(), head) != 0) return std::nullopt;
    return std::pair<off_t, std::string>{offset + off_t(head.size()), text.substr(head.size())};
}

std::optional<std::string> PdfDocument::object(long long index) const {
    const auto found = text(index);
    if (!found) return std::nullopt;
    const size_t end = found->second.find("endobj");
    if (end == std::string::npos) return std::nullopt;
    return found->second.substr(0, end);
}

std::optional<std::pair<off_t, std::string>> PdfDocument::head(long long index) const {
    auto found = text(index);
    if (!found) return std::nullopt;
    const size_t end = found->second.find("endobj");
    // A stream's data follows the keyword "stream" at the end of a line.
    size_t stream = found->second.find(">>\nstream");
    // Keeps the ">>" that closes the dictionary and drops the rest.
    if (stream != std::string::npos) stream += 2;
    // A keyword that is not found is npos, the largest value, so the minimum picks the one that is
    // present, or the earlier of two.
    const size_t cut = std::min(end, stream);
    if (cut == std::string::npos) return std::nullopt;
    found->second.resize(cut);
    return found;
}

// The name becomes part of a regular expression unescaped, so it must be plain letters. Only
// references of generation 0 match.
std::optional<long long> PdfDocument::trailerReference(const char* name) const {
    return pdfNumber(trailer_, (std::string("/") + name + R"(\s+(\d+)\s+0\s+R)").c_str());
}

}  // namespace vrel
