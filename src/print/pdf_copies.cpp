/*
 * Multiplies the pages of a finished PDF by appending new page objects and a new version of the
 * page tree. The path runs from the trailer's root to the catalogue, to the page tree and to its
 * list of kids; each kid's dictionary is then repeated under fresh numbers. Everything is gathered
 * in one string and written at the end, so a document refused on the way is unchanged.
 * PdfFileDevice calls this after the colours are stated, so the document is read afresh with that
 * update in it.
 */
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

#include "print/pdf_document.h"
#include "vrel/system_calls.h"

namespace vrel {

int appendPdfCopies(int descriptor, int copies, bool collated) {
    if (copies <= 1) return 0;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return errno;
    try {
        PdfDocument document(descriptor, status.st_size);
        if (!document.readTable()) return EINVAL;
        const auto root = document.trailerReference("Root");
        const std::optional<std::string> catalog = root ? document.object(*root) : std::nullopt;
        const auto treeIndex = catalog ? pdfNumber(*catalog, R"(/Pages\s+(\d+)\s+0\s+R)") : std::nullopt;
        const std::optional<std::string> tree = treeIndex ? document.object(*treeIndex) : std::nullopt;
        std::smatch kidsMatch;
        // The list is taken up to the first "]" and must hold at least one reference.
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
        // Per page, the object numbers of its copies without the original: entry 0 is the second
        // copy.
        std::vector<std::vector<long long>> copiesOf(pages.size());
        for (size_t page = 0; page < pages.size(); ++page) {
            const std::optional<std::string> dictionary = document.object(pages[page]);
            // "/Type /Page" is also found inside "/Type /Pages", so the second search is what
            // turns away a nested tree node. Only a flat tree passes.
            if (!dictionary || dictionary->find("/Type /Page") == std::string::npos ||
                dictionary->find("/Type /Pages") != std::string::npos)
                return EINVAL;
            // Numbers run page by page: with two pages, three copies and 20 as the first free
            // number, the first page gets 20 and 21, the second 22 and 23.
            for (int copy = 1; copy < copies; ++copy) {
                const std::string text = std::to_string(next) + " 0 obj" + *dictionary + "endobj\n";
                newOffsets.push_back(position);
                copiesOf[page].push_back(next++);
                update += text;
                position += off_t(text.size());
            }
        }
        std::string order;
        // In that example, with originals A and B, collated order is A B 20 22 21 23; otherwise it
        // is A 20 21 B 22 23.
        if (collated) {
            for (int copy = 0; copy < copies; ++copy)
                for (size_t page = 0; page < pages.size(); ++page)
                    order += pdfReference(copy == 0 ? pages[page] : copiesOf[page][size_t(copy - 1)]) + "\n";
        } else {
            for (size_t page = 0; page < pages.size(); ++page) {
                order += pdfReference(pages[page]) + "\n";
                for (const long long copy : copiesOf[page]) order += pdfReference(copy) + "\n";
            }
        }
        // The tree keeps its object number, so the catalogue and each page's parent reference stay
        // valid. The inserted text has no "$", which the replacement would treat specially.
        std::string newTree = std::regex_replace(*tree, std::regex(R"(/Kids\s*\[[^\]]*\])"), "/Kids [\n" + order + "]");
        newTree = std::regex_replace(newTree, std::regex(R"(/Count\s+\d+)"),
                                     "/Count " + std::to_string(pages.size() * size_t(copies)));
        const off_t treeOffset = position;
        const std::string treeText = std::to_string(*treeIndex) + " 0 obj" + newTree + "endobj\n";
        update += treeText;
        position += off_t(treeText.size());

        // Position has moved on with each object added, so it now equals the old size plus the
        // update's length so far.
        const off_t tableOffset = position;
        update += "xref\n" + std::to_string(*treeIndex) + " 1\n" + pdfTableEntry(treeOffset);
        // The copies were numbered without gaps from the old count, so one run covers them, in the
        // order their offsets were stored.
        update += std::to_string(document.objectCount()) + " " + std::to_string(newOffsets.size()) + "\n";
        for (const off_t offset : newOffsets) update += pdfTableEntry(offset);
        update += "trailer\n<<\n/Size " + std::to_string(next) + "\n/Root " + pdfReference(*root) + "\n";
        if (const auto info = document.trailerReference("Info")) update += "/Info " + pdfReference(*info) + "\n";
        // The old table stays reachable through /Prev; it still locates the contents and resources
        // the copies share.
        update += "/Prev " + std::to_string(document.tableOffset()) + "\n>>\nstartxref\n" +
                  std::to_string(tableOffset) + "\n%%EOF\n";
        if (::lseek(descriptor, 0, SEEK_END) < 0) return errno;
        return writeAll(descriptor, update.data(), update.size());
    } catch (const PdfReadFailure& failure) {
        return failure.error;
    } catch (const std::exception&) {
        return EINVAL;
    }
}

}  // namespace vrel
