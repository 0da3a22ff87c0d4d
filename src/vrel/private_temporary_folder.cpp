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
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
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

// Characters mkdtemp() puts in place of "XXXXXX".
bool isTemplateCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The process named in `name` ("velloquin-PID-XXXXXX", exactly as mkdtemp()
// fills it in), or 0 when the name is not one of ours.
pid_t processOf(const std::string& name) {
    if (!name.starts_with(prefix)) return 0;
    const char* first = name.data() + sizeof prefix - 1;
    const char* last = name.data() + name.size();
    if (first == last || *first < '1' || *first > '9') return 0;
    long number = 0;
    const auto [end, failure] = std::from_chars(first, last, number);
    if (failure != std::errc() || last - end != 7 || *end != '-') return 0;
    for (const char* c = end + 1; c != last; ++c) {
        if (!isTemplateCharacter(*c)) return 0;
    }
    if (number > INT_MAX) return 0;
    return static_cast<pid_t>(number);
}

// Which boot and which PID namespace a process runs in: a PID means a
// process only within both.
struct RunPlace {
    std::string bootId;
    unsigned long long pidNamespace = 0;
};

RunPlace currentRunPlace() {
    RunPlace place;
    if (FILE* boot = std::fopen("/proc/sys/kernel/random/boot_id", "re")) {
        char line[64] = {};
        if (std::fgets(line, sizeof line, boot)) place.bootId.assign(line, std::strcspn(line, "\n"));
        std::fclose(boot);
    }
    struct stat status {};
    if (::stat("/proc/self/ns/pid", &status) == 0) place.pidNamespace = status.st_ino;
    return place;
}

std::string markerText(const RunPlace& place) {
    return "velloquin\nboot " + place.bootId + "\npid-namespace " + std::to_string(place.pidNamespace) + "\n";
}

// The place a marker names; nothing known when it is not one the program wrote.
RunPlace parseMarker(std::string_view text) {
    RunPlace place;
    constexpr std::string_view head = "velloquin\nboot ";
    constexpr std::string_view middle = "\npid-namespace ";
    if (!text.starts_with(head) || !text.ends_with('\n')) return {};
    const size_t split = text.find(middle, head.size());
    if (split == std::string_view::npos) return {};
    const std::string_view number = text.substr(split + middle.size(), text.size() - 1 - split - middle.size());
    const auto [end, failure] = std::from_chars(number.data(), number.data() + number.size(), place.pidNamespace);
    if (failure != std::errc() || end != number.data() + number.size()) return {};
    place.bootId = std::string(text.substr(head.size(), split - head.size()));
    return place;
}

// The marker in `folder`: a small regular file of the user, never a link.
RunPlace readMarker(const std::string& folder) {
    const std::string path = folder + "/" + privateFolderMarkerName;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return {};
    char buffer[256];
    struct stat status {};
    ssize_t length = -1;
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::getuid())
        length = ::read(descriptor, buffer, sizeof buffer);
    ::close(descriptor);
    if (length <= 0 || static_cast<size_t>(length) == sizeof buffer) return {};
    return parseMarker(std::string_view(buffer, static_cast<size_t>(length)));
}

// Whether the run that made a folder is over. A run of another boot is;
// in this boot only a PID of this namespace can be looked up, so a run in
// another one (a container sharing TMPDIR) may still be alive.
bool runIsOver(pid_t process, const RunPlace& marked, const RunPlace& current) {
    if (marked.bootId.empty() || marked.pidNamespace == 0 || current.bootId.empty()) return false;
    if (marked.bootId != current.bootId) return true;
    if (marked.pidNamespace != current.pidNamespace) return false;
    return ::kill(process, 0) != 0 && errno == ESRCH;
}

int writeMarker(int folder) {
    const int descriptor =
        ::openat(folder, privateFolderMarkerName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) return errno;
    const std::string text = markerText(currentRunPlace());
    const ssize_t written = ::write(descriptor, text.data(), text.size());
    const int error = written == static_cast<ssize_t>(text.size()) ? 0 : (written < 0 ? errno : ENOSPC);
    if (::close(descriptor) != 0 && error == 0) return errno;
    return error;
}

}  // namespace

void sweepAbandonedTemporaryFolders(const std::string& base) {
    namespace fs = std::filesystem;
    const RunPlace current = currentRunPlace();
    std::error_code error;
    for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const pid_t process = processOf(name);
        if (process == 0 || process == ::getpid()) continue;
        // Only a folder as mkdtemp() makes it, of this user, and marked by a
        // run of the program: a folder the user named alike holds their files.
        struct stat status {};
        if (::lstat(it->path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) continue;
        if (status.st_uid != ::getuid() || (status.st_mode & 07777) != 0700) continue;
        if (!runIsOver(process, readMarker(it->path().string()), current)) continue;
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
    // Without its marker a folder left by a killed run could never be swept.
    if (const int error = writeMarker(descriptor)) {
        ::unlinkat(descriptor, privateFolderMarkerName, 0);
        ::close(descriptor);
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
