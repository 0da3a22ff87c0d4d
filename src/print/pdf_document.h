#pragma once

#include <sys/types.h>

#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace vrel {

// A read failure while looking at a document: the system's reason.
struct PdfReadFailure {
    int error;
};

// A finished PDF as Qt's PDF writer makes it (classic cross-reference tables,
// small dictionaries written as text), read through its descriptor, so that
// incremental updates can be appended to it. Reads throw PdfReadFailure.
class PdfDocument {
public:
    PdfDocument(int descriptor, off_t size) : descriptor_(descriptor), size_(size) {}

    // Reads the cross-reference table that `startxref` points at, and those
    // of the updates before it: the newest offset of each object counts.
    bool readTable();

    // The text of object `index` between "obj" and "endobj".
    std::optional<std::string> object(long long index) const;
    // The text of object `index` between "obj" and its stream's data, or its
    // "endobj" where it has none, and where that text starts in the file.
    std::optional<std::pair<off_t, std::string>> head(long long index) const;

    // The newest trailer.
    const std::string& trailer() const { return trailer_; }
    // The value of `/NAME n 0 R` in the newest trailer.
    std::optional<long long> trailerReference(const char* name) const;
    off_t tableOffset() const { return tableOffset_; }
    off_t size() const { return size_; }
    long long objectCount() const { return objectCount_; }

private:
    bool readSection(off_t offset, std::string& sectionTrailer);
    std::optional<std::pair<off_t, std::string>> text(long long index) const;

    int descriptor_;
    off_t size_;
    off_t tableOffset_ = 0;
    long long objectCount_ = 0;
    std::vector<long long> offsets_;
    std::string trailer_;
};

// "n 0 R".
std::string pdfReference(long long index);
// One cross-reference entry of an object in use at `offset`.
std::string pdfTableEntry(off_t offset);
// The number that `pattern`'s first group matches in `text`.
std::optional<long long> pdfNumber(const std::string& text, const char* pattern);

}  // namespace vrel
