#include "vrel/private_temporary_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vrel {

namespace {

constexpr char prefix[] = "velloquin-";

// What a signal handler needs, kept in fixed storage: the folder's descriptor
// for reading and removing its entries, its path for removing it last.
std::atomic<int> folderDescriptor{-1};
std::atomic<pid_t> owner{0};
char folderPath[PATH_MAX];
bool hadOriginal = false;
std::string original;

// Entries nest at most this deep: the libraries make flat files, and a
// handler's stack is no place for deep recursion.
constexpr int deepestFolder = 4;

struct LinuxDirent64 {
    ino64_t inode;
    off64_t offset;
    unsigned short length;
    unsigned char type;
    char name[];
};

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Removes what `descriptor` holds with nothing but system calls that are
// safe in a signal handler; a pass that removes something is followed by
// another, since removing entries while reading them may skip some.
void emptyFolder(int descriptor, int depth) noexcept {
    alignas(LinuxDirent64) char buffer[4096];
    for (int pass = 0; pass < 64; ++pass) {
        if (::lseek(descriptor, 0, SEEK_SET) != 0) return;
        bool removed = false;
        for (;;) {
            const long got = ::syscall(SYS_getdents64, descriptor, buffer, sizeof buffer);
            if (got <= 0) break;
            for (long at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
                at += entry->length;
                if (isDotOrDotDot(entry->name)) continue;
                if (::unlinkat(descriptor, entry->name, 0) == 0) {
                    removed = true;
                    continue;
                }
                if (errno != EISDIR || depth >= deepestFolder) continue;
                const int inner = ::openat(descriptor, entry->name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (inner < 0) continue;
                emptyFolder(inner, depth + 1);
                ::close(inner);
                if (::unlinkat(descriptor, entry->name, AT_REMOVEDIR) == 0) removed = true;
            }
        }
        if (!removed) return;
    }
}

// The process named in `name` ("velloquin-PID-XXXXXX"), or 0 when the name is
// not one of ours.
pid_t processOf(const std::string& name) {
    if (!name.starts_with(prefix)) return 0;
    const char* first = name.data() + sizeof prefix - 1;
    const char* last = name.data() + name.size();
    long number = 0;
    const auto [end, failure] = std::from_chars(first, last, number);
    if (failure != std::errc() || end == first || last - end != 7 || *end != '-') return 0;
    if (number <= 0 || number > INT_MAX) return 0;
    return static_cast<pid_t>(number);
}

}  // namespace

void sweepAbandonedTemporaryFolders(const std::string& base) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const pid_t process = processOf(name);
        if (process == 0 || process == ::getpid()) continue;
        struct stat status {};
        if (::lstat(it->path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) continue;
        if (status.st_uid != ::getuid()) continue;
        // A process of that number that still runs may be the owner: leave it.
        if (::kill(process, 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
}

int usePrivateTemporaryFolder() {
    if (folderDescriptor.load() >= 0) return 0;
    const char* given = std::getenv("TMPDIR");
    hadOriginal = given != nullptr;
    if (given) original = given;
    const std::string base = given && *given ? given : "/tmp";
    sweepAbandonedTemporaryFolders(base);

    std::string pattern = base + "/" + prefix + std::to_string(::getpid()) + "-XXXXXX";
    if (pattern.size() >= sizeof folderPath) return ENAMETOOLONG;
    if (!::mkdtemp(pattern.data())) return errno;
    const int descriptor = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        const int error = errno;
        ::rmdir(pattern.c_str());
        return error;
    }
    std::memcpy(folderPath, pattern.c_str(), pattern.size() + 1);
    owner.store(::getpid());
    folderDescriptor.store(descriptor);
    ::setenv("TMPDIR", pattern.c_str(), 1);
    return 0;
}

std::string privateTemporaryFolder() { return folderDescriptor.load() >= 0 ? std::string(folderPath) : std::string(); }

std::optional<std::string> originalTemporaryFolder() {
    if (folderDescriptor.load() < 0) {
        const char* current = std::getenv("TMPDIR");
        return current ? std::optional<std::string>(current) : std::nullopt;
    }
    return hadOriginal ? std::optional<std::string>(original) : std::nullopt;
}

void removePrivateTemporaryFolder() noexcept {
    if (owner.load() != ::getpid()) return;
    const int descriptor = folderDescriptor.exchange(-1);
    if (descriptor < 0) return;
    emptyFolder(descriptor, 0);
    ::close(descriptor);
    ::rmdir(folderPath);
}

}  // namespace vrel
