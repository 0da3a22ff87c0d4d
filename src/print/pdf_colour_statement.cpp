/*
 * Rewrites a finished PDF in place so that its DeviceRGB names become references to a new ICC
 * colour space. It first reads the document through PdfDocument and gathers the file offset of
 * each name, then builds one update in memory holding the profile, the colour space, a changed
 * catalogue, a table and a trailer. The update is appended before the names are overwritten. A
 * document refused while it is being read or while the update is built is left as it was.
 */
#include "print/pdf_colour_statement.h"

#include <lcms2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "print/pdf_document.h"
#include "vrel/system_calls.h"

namespace vrel {
namespace {

constexpr char deviceRgb[] = "/DeviceRGB";
constexpr size_t nameLength = sizeof deviceRgb - 1;

// lcms2's sRGB: the standard's primaries, white point and tone curve.
std::string srgbProfile() {
    struct Closer {
        void operator()(void* profile) const { cmsCloseProfile(profile); }
    };
    const std::unique_ptr<void, Closer> profile(cmsCreate_sRGBProfile());
    cmsUInt32Number size = 0;
    // With a null buffer lcms2 only reports the size needed; the second call below fills the
    // string.
    if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0) return {};
    std::string bytes(size, '\0');
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size)) return {};
    bytes.resize(size);
    return bytes;
}

// The search includes the list's own terminating zero, so a NUL byte ends a name too.
bool endsName(char c) { return std::strchr(" \t\r\n/[]<>()%", c) != nullptr; }

// Writes at a fixed place without moving the descriptor's file position, carrying on after short
// or interrupted writes. Returns 0 or errno.
int writeAllAt(int descriptor, const std::string& bytes, off_t offset) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::pwrite(descriptor, bytes.data() + done, bytes.size() - done, offset + off_t(done));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        done += size_t(count);
    }
    return 0;
}

}  // namespace

int statePdfColours(int descriptor) {
    // Built once per process; if that fails, each later call returns EINVAL as well.
    static const std::string profile = srgbProfile();
    if (profile.empty()) return EINVAL;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return errno;
    try {
        PdfDocument document(descriptor, status.st_size);
        if (!document.readTable()) return EINVAL;
        const auto root = document.trailerReference("Root");
        const std::optional<std::string> catalog = root ? document.object(*root) : std::nullopt;
        // A catalogue that already has output intents is refused, which also stops a second run on
        // the same file.
        if (!catalog || catalog->find("/OutputIntents") != std::string::npos) return EINVAL;
        // The count comes from the trailer's /Size, one more than the highest object number, so it
        // is the first free number.
        const long long profileObject = document.objectCount();
        const long long spaceObject = profileObject + 1;
        // The reference stands where the name stood, padded to its length.
        std::string replacement = pdfReference(spaceObject);
        // The name has 10 characters: "12 0 R" gets four spaces after it, and a space object
        // number of more than six digits no longer fits.
        if (replacement.size() > nameLength) return EINVAL;
        replacement.resize(nameLength, ' ');

        // Every name in the dictionaries; never in a stream's data.
        std::vector<off_t> names;
        for (long long index = 1; index < document.objectCount(); ++index) {
            const auto head = document.head(index);
            if (!head) continue;
            const std::string& text = head->second;
            for (size_t at = text.find(deviceRgb); at != std::string::npos; at = text.find(deviceRgb, at + 1)) {
                const size_t after = at + nameLength;
                // A longer name that merely starts the same way is passed over; one at the very
                // end of the text counts.
                if (after < text.size() && !endsName(text[after])) continue;
                names.push_back(head->first + off_t(at));
            }
        }

        std::string update = "\n";
        // The update's leading newline is already counted here, hence the "- 1" in the offsets
        // below. For a file of 1000 bytes the profile object starts at 1001.
        off_t position = status.st_size + 1;
        const off_t profileOffset = position;
        // This /DeviceRGB stays as it is, because the offsets were gathered from the old objects
        // only.
        update += std::to_string(profileObject) + " 0 obj\n<<\n/N 3\n/Alternate /DeviceRGB\n/Length " +
                  std::to_string(profile.size()) + "\n>>\nstream\n" + profile + "\nendstream\nendobj\n";
        const off_t spaceOffset = position + off_t(update.size() - 1);
        update += std::to_string(spaceObject) + " 0 obj\n[/ICCBased " + pdfReference(profileObject) + "]\nendobj\n";
        const off_t catalogOffset = position + off_t(update.size() - 1);
        std::string newCatalog = *catalog;
        // The last ">>" closes the catalogue's own dictionary, so the new entry lands at its top
        // level.
        const size_t close = newCatalog.rfind(">>");
        if (close == std::string::npos) return EINVAL;
        newCatalog.insert(close,
                          "/OutputIntents [<<\n/Type /OutputIntent\n/S /GTS_PDFA1\n"
                          "/OutputConditionIdentifier (sRGB IEC61966-2.1)\n/RegistryName (http://www.color.org)\n"
                          "/Info (sRGB IEC61966-2.1)\n/DestOutputProfile " +
                              pdfReference(profileObject) + "\n>>]\n");
        update += std::to_string(*root) + " 0 obj" + newCatalog + "endobj\n";
        const off_t tableOffset = position + off_t(update.size() - 1);
        // The table has two runs: the catalogue under its old number, then the two new objects,
        // whose numbers are consecutive.
        update += "xref\n" + std::to_string(*root) + " 1\n" + pdfTableEntry(catalogOffset);
        update += std::to_string(profileObject) + " 2\n" + pdfTableEntry(profileOffset) + pdfTableEntry(spaceOffset);
        update += "trailer\n<<\n/Size " + std::to_string(spaceObject + 1) + "\n/Root " + pdfReference(*root) + "\n";
        if (const auto info = document.trailerReference("Info")) update += "/Info " + pdfReference(*info) + "\n";
        // Links to the table that was newest until now, through which readers still find the
        // unchanged objects.
        update += "/Prev " + std::to_string(document.tableOffset()) + "\n>>\nstartxref\n" +
                  std::to_string(tableOffset) + "\n%%EOF\n";

        // The names point at an object that exists only once the update is
        // written: the update goes first.
        if (::lseek(descriptor, 0, SEEK_END) < 0) return errno;
        if (const int error = writeAll(descriptor, update.data(), update.size())) return error;
        for (const off_t name : names)
            if (const int error = writeAllAt(descriptor, replacement, name)) return error;
        return 0;
    } catch (const PdfReadFailure& failure) {
        return failure.error;
    } catch (const std::exception&) {
        // Also reached when a number in the file is too large for std::stoll.
        return EINVAL;
    }
}

}  // namespace vrel
