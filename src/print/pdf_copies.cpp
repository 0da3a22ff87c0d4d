#include "print/pdf_copies.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "vrel/system_calls.h"

namespace vrel {
namespace {

// Qt writes one classic cross-reference table and small dictionaries; these
// bounds only keep a damaged file from being read without end.
constexpr off_t tailLength = 1024;
constexpr size_t objectLimit = 64 * 1024;

struct ReadFailure {
    int error;
};

std::string readAt(int descriptor, off_t offset, size_t length) {
    std::string bytes(length, '\0');
    size_t done = 0;
    while (done < length) {
        const ssize_t count = ::pread(descriptor, bytes.data() + done, length - done, offset + off_t(done));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw ReadFailure{errno};
        if (count == 0) break;
        done += size_t(count);
    }
    bytes.resize(done);
    return bytes;
}

std::optional<long long> number(const std::string& text, const std::regex& pattern) {
    std::smatch match;
    if (!std::regex_search(text, match, pattern)) return std::nullopt;
    return std::stoll(match[1].str());
}

class Document {
public:
    Document(int descriptor, off_t size) : descriptor_(descriptor), size_(size) {}

    // Reads the cross-reference table that `startxref` points at, and its trailer.
    bool readTable() {
        const off_t tailStart = size_ > tailLength ? size_ - tailLength : 0;
        const std::string tail = readAt(descriptor_, tailStart, size_t(size_ - tailStart));
        const size_t marker = tail.rfind("startxref");
        if (marker == std::string::npos) return false;
        const auto start = number(tail.substr(marker), std::regex(R"(^startxref\s+(\d+))"));
        if (!start || *start <= 0 || *start >= size_) return false;
        tableOffset_ = off_t(*start);
        const std::string table = readAt(descriptor_, tableOffset_, size_t(size_ - tableOffset_));
        if (table.compare(0, 4, "xref") != 0) return false;
        const size_t trailer = table.find("trailer");
        if (trailer == std::string::npos) return false;
        const std::regex section(R"((\d+) (\d+)\s*\n)");
        size_t position = 4;
        while (position < trailer) {
            std::smatch match;
            const std::string rest = table.substr(position, trailer - position);
            if (!std::regex_search(rest, match, section) || match.position(0) > 2) break;
            const long long first = std::stoll(match[1].str());
            const long long count = std::stoll(match[2].str());
            position += size_t(match.position(0) + match.length(0));
            for (long long i = 0; i < count; ++i, position += 20) {
                if (position + 20 > trailer) return false;
                const std::string entry = table.substr(position, 18);
                if (entry[17] != 'n') continue;
                if (offsets_.size() <= size_t(first + i)) offsets_.resize(size_t(first + i + 1), -1);
                offsets_[size_t(first + i)] = std::stoll(entry.substr(0, 10));
            }
        }
        trailer_ = table.substr(trailer);
        const auto objects = number(trailer_, std::regex(R"(/Size\s+(\d+))"));
        if (!objects || *objects < static_cast<long long>(offsets_.size())) return false;
        objectCount_ = *objects;
        return true;
    }

    // The dictionary of object `index`, between "obj" and "endobj".
    std::optional<std::string> object(long long index) const {
        if (index <= 0 || size_t(index) >= offsets_.size() || offsets_[size_t(index)] < 0 ||
            offsets_[size_t(index)] >= size_)
            return std::nullopt;
        const off_t offset = off_t(offsets_[size_t(index)]);
        const std::string text = readAt(descriptor_, offset, std::min<size_t>(objectLimit, size_t(size_ - offset)));
        const std::string head = std::to_string(index) + " 0 obj";
        const size_t end = text.find("endobj");
        if (text.compare(0, head.size(), head) != 0 || end == std::string::npos) return std::nullopt;
        return text.substr(head.size(), end - head.size());
    }

    const std::string& trailer() const { return trailer_; }
    off_t tableOffset() const { return tableOffset_; }
    long long objectCount() const { return objectCount_; }

private:
    int descriptor_;
    off_t size_;
    off_t tableOffset_ = 0;
    long long objectCount_ = 0;
    std::vector<long long> offsets_;
    std::string trailer_;
};

std::string reference(long long index) { return std::to_string(index) + " 0 R"; }

std::string tableEntry(off_t offset) {
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offset));
    return entry;
}

}  // namespace

int appendPdfCopies(int descriptor, int copies, bool collated) {
    if (copies <= 1) return 0;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return errno;
    try {
        Document document(descriptor, status.st_size);
        if (!document.readTable()) return EINVAL;
        const auto root = number(document.trailer(), std::regex(R"(/Root\s+(\d+)\s+0\s+R)"));
        const std::optional<std::string> catalog = root ? document.object(*root) : std::nullopt;
        const auto treeIndex = catalog ? number(*catalog, std::regex(R"(/Pages\s+(\d+)\s+0\s+R)")) : std::nullopt;
        const std::optional<std::string> tree = treeIndex ? document.object(*treeIndex) : std::nullopt;
        std::smatch kidsMatch;
        if (!tree || !std::regex_search(*tree, kidsMatch, std::regex(R"(/Kids\s*\[([^\]]*)\])"))) return EINVAL;
        std::vector<long long> pages;
        const std::string kids = kidsMatch[1].str();
        const std::regex kid(R"((\d+)\s+0\s+R)");
        for (auto it = std::sregex_iterator(kids.begin(), kids.end(), kid); it != std::sregex_iterator(); ++it)
            pages.push_back(std::stoll((*it)[1].str()));
        if (pages.empty()) return EINVAL;

        // New objects follow the last one; each copy of a page is its
        // dictionary again, pointing at the same contents and resources.
        std::string update = "\n";
        off_t position = status.st_size + 1;
        long long next = document.objectCount();
        std::vector<off_t> newOffsets;
        std::vector<std::vector<long long>> copiesOf(pages.size());
        for (size_t page = 0; page < pages.size(); ++page) {
            const std::optional<std::string> dictionary = document.object(pages[page]);
            if (!dictionary || dictionary->find("/Type /Page") == std::string::npos ||
                dictionary->find("/Type /Pages") != std::string::npos)
                return EINVAL;
            for (int copy = 1; copy < copies; ++copy) {
                const std::string text = std::to_string(next) + " 0 obj" + *dictionary + "endobj\n";
                newOffsets.push_back(position);
                copiesOf[page].push_back(next++);
                update += text;
                position += off_t(text.size());
            }
        }
        std::string order;
        if (collated) {
            for (int copy = 0; copy < copies; ++copy)
                for (size_t page = 0; page < pages.size(); ++page)
                    order += reference(copy == 0 ? pages[page] : copiesOf[page][size_t(copy - 1)]) + "\n";
        } else {
            for (size_t page = 0; page < pages.size(); ++page) {
                order += reference(pages[page]) + "\n";
                for (const long long copy : copiesOf[page]) order += reference(copy) + "\n";
            }
        }
        std::string newTree = std::regex_replace(*tree, std::regex(R"(/Kids\s*\[[^\]]*\])"), "/Kids [\n" + order + "]");
        newTree = std::regex_replace(newTree, std::regex(R"(/Count\s+\d+)"),
                                     "/Count " + std::to_string(pages.size() * size_t(copies)));
        const off_t treeOffset = position;
        const std::string treeText = std::to_string(*treeIndex) + " 0 obj" + newTree + "endobj\n";
        update += treeText;
        position += off_t(treeText.size());

        const off_t tableOffset = position;
        update += "xref\n" + std::to_string(*treeIndex) + " 1\n" + tableEntry(treeOffset);
        update += std::to_string(document.objectCount()) + " " + std::to_string(newOffsets.size()) + "\n";
        for (const off_t offset : newOffsets) update += tableEntry(offset);
        update += "trailer\n<<\n/Size " + std::to_string(next) + "\n/Root " + reference(*root) + "\n";
        if (const auto info = number(document.trailer(), std::regex(R"(/Info\s+(\d+)\s+0\s+R)")))
            update += "/Info " + reference(*info) + "\n";
        update += "/Prev " + std::to_string(document.tableOffset()) + "\n>>\nstartxref\n" +
                  std::to_string(tableOffset) + "\n%%EOF\n";
        if (::lseek(descriptor, 0, SEEK_END) < 0) return errno;
        return writeAll(descriptor, update.data(), update.size());
    } catch (const ReadFailure& failure) {
        return failure.error;
    } catch (const std::exception&) {
        return EINVAL;
    }
}

}  // namespace vrel
