#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "cli/platform.h"
#include "scanner/char_classes.h"

namespace zibrotan {

int RuntimeErrorNumber(int systemError) {
    if (systemError == ENOSPC || systemError == EDQUOT || systemError == EFBIG) return 101;
    return systemError;
}

bool WriteAll(int fd, const char* text, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, text, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        text += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

namespace {

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (UpperCase(a[i]) != UpperCase(b[i])) return false;
    }
    return true;
}

// The entry of directory dir ("" for the current one) that equals component
// exactly, else the first in byte order that equals it ignoring case.
std::optional<std::string> FindEntry(const std::string& dir, const std::string& component) {
    if (Exists(dir + component)) return component;
    DIR* listing = ::opendir(dir.empty() ? "." : dir.c_str());
    if (listing == nullptr) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view entryName = entry->d_name;
        if (!SameNameIgnoringCase(entryName, component)) continue;
        if (!best || entryName < *best) best = std::string(entryName);
    }
    ::closedir(listing);
    return best;
}

// Splits name into the directory part with its final "/" and the last component.
std::pair<std::string, std::string> SplitLast(const std::string& name) {
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos) return {"", name};
    return {name.substr(0, slash + 1), name.substr(slash + 1)};
}

}  // namespace

std::optional<std::string> ResolveExistingName(const std::string& name) {
    if (name.empty()) return std::nullopt;
    if (Exists(name)) return name;
    std::string resolved = name[0] == '/' ? "/" : "";
    size_t start = resolved.size();
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string component = name.substr(start, end - start);
        if (!component.empty()) {
            const std::optional<std::string> entry = FindEntry(resolved, component);
            if (!entry) return std::nullopt;
            resolved += *entry;
            if (end < name.size()) resolved += '/';
        }
        start = end + 1;
    }
    return resolved;
}

// Names ---------------------------------------------------------------------

bool SameFile(int fd1, int fd2) {
    struct stat first {};
    struct stat second {};
    return ::fstat(fd1, &first) == 0 && ::fstat(fd2, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool NameIsFileOf(const std::string& name, int fd) {
    struct stat named {};
    struct stat open {};
    return ::stat(name.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

std::string WithDefaultExtension(const std::string& name, std::string_view lowerExt, std::string_view upperExt) {
    const std::string last = SplitLast(name).second;
    if (last.find('.') != std::string::npos) return name;
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return name;
        // /dev/stdout and its kin name a standard stream, whatever it is
        // redirected to.
        for (int fd = 0; fd <= 2; ++fd) {
            if (NameIsFileOf(name, fd)) return name;
        }
    }
    const bool upper = std::any_of(last.begin(), last.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    return name + std::string(upper ? upperExt : lowerExt);
}

bool IsStandardOutput(const std::string& name) { return NameIsFileOf(name, STDOUT_FILENO); }

namespace {

// The name a chain of symbolic links ends in; the name itself when it is no
// link. A loop is left for the open that follows to report.
std::string FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        char link[PATH_MAX];
        const ssize_t size = ::readlink(path.c_str(), link, sizeof link);
        if (size <= 0 || static_cast<size_t>(size) == sizeof link) return path;
        const std::string target(link, static_cast<size_t>(size));
        path = target[0] == '/' ? target : SplitLast(path).first + target;
    }
    return path;
}

// The directory part of path without its final "/": "." for none.
std::string DirectoryOf(const std::string& path) {
    std::string directory = SplitLast(path).first;
    if (directory.empty()) return ".";
    if (directory.size() > 1) directory.pop_back();
    return directory;
}

}  // namespace

bool SameTarget(const std::string& first, const std::string& second) {
    const std::string a = FollowLinks(first);
    const std::string b = FollowLinks(second);
    struct stat infoA {};
    struct stat infoB {};
    const bool existsA = ::stat(a.c_str(), &infoA) == 0;
    const bool existsB = ::stat(b.c_str(), &infoB) == 0;
    if (existsA || existsB) return existsA && existsB && infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
    if (SplitLast(a).second != SplitLast(b).second) return false;
    char* directoryA = ::realpath(DirectoryOf(a).c_str(), nullptr);
    char* directoryB = ::realpath(DirectoryOf(b).c_str(), nullptr);
    const bool same = directoryA != nullptr && directoryB != nullptr && std::strcmp(directoryA, directoryB) == 0;
    std::free(directoryA);
    std::free(directoryB);
    return same;
}

// Replaced files --------------------------------------------------------------

namespace {

// The temporaries a signal must remove. A slot is filled while the signals
// are blocked and marked in use last, so the handler sees whole names only.
struct TemporarySlot {
    volatile std::sig_atomic_t inUse = 0;
    char path[PATH_MAX] = {};
};
std::array<TemporarySlot, 4> temporaries;  // the output and the page, with room to spare

constexpr std::array<int, 3> kEndingSignals{SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTemporariesAndEnd(int signalNumber) {
    for (TemporarySlot& slot : temporaries) {
        if (slot.inUse != 0) ::unlink(slot.path);
    }
    // The handler was reset on entry: the signal, blocked until the handler
    // returns, then ends the program with its usual status.
    ::raise(signalNumber);
}

sigset_t EndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : kEndingSignals) sigaddset(&set, signalNumber);
    return set;
}

mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

// Files for scratch data ------------------------------------------------------

// Unlinked from the start, where the file system allows it.
int OpenScratchFileIn(const std::string& directory) {
#ifdef O_TMPFILE
    const int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
#endif
    // Not every file system has O_TMPFILE: a named file, unlinked at once.
    std::string pattern = directory + "/.zibrotan-scratch-XXXXXX";
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (named >= 0) ::unlink(pattern.c_str());
    return named;
}

std::string TemporaryDirectory() {
    const char* temporary = std::getenv("TMPDIR");
    return temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
}

long ReadAt(int fd, char* buffer, size_t size, std::uint64_t offset) {
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
}

bool CloseDescriptor(int fd) { return ::close(fd) == 0; }

long ReadSome(int fd, char* buffer, size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
}

int OpenForReading(const std::string& name, std::string& path) {
    const std::optional<std::string> found = ResolveExistingName(name);
    if (!found) return -1;
    const int fd = ::open(found->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    path = *found;
    return fd;
}

// The process -------------------------------------------------------------------

void PrepareProcess() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    RemoveTemporariesOnSignals();
}

std::vector<std::string> CommandArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool ColourWanted() { return ::isatty(STDERR_FILENO) == 1 && std::getenv("NO_COLOR") == nullptr; }

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

void WriteToStandardErrorAsLastResort(std::string_view text) {
    const ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
}

void RemoveTemporariesOnSignals() {
    for (int signalNumber : kEndingSignals) {
        struct sigaction previous {};
        if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = RemoveTemporariesAndEnd;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

bool ReplacedFile::Open(const std::string& name) {
    Discard();
    if (name.empty()) {
        errno = ENOENT;
        return false;
    }
    struct stat info {};
    const bool exists = ::stat(name.c_str(), &info) == 0;
    // A name too long, or under something that is no directory, is refused
    // now rather than when the finished file is put in place.
    if (!exists && errno != ENOENT) return false;
    bool direct = exists && !S_ISREG(info.st_mode);
    for (int fd = 0; fd <= 2 && exists && !direct; ++fd) direct = NameIsFileOf(name, fd);
    if (direct) {
        target_ = name;
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        return fd_ >= 0;
    }
    target_ = FollowLinks(name);
    mode_t mode = 0666 & ~CurrentUmask();
    if (exists) {
        // Refused as an open for writing would refuse it.
        if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return false;
        mode = info.st_mode & 07777;
    }
    // A hidden name beside the target, short enough for any file system.
    const std::string last = SplitLast(target_).second.substr(0, 200);
    std::string pattern = SplitLast(target_).first + "." + last + ".XXXXXX";
    if (pattern.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    TemporarySlot* slot = nullptr;
    for (TemporarySlot& candidate : temporaries) {
        if (candidate.inUse == 0) slot = &candidate;
    }
    if (slot == nullptr) {
        errno = EMFILE;
        return false;
    }
    const sigset_t blocked = EndingSignals();
    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &blocked, &previous);
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    const int error = errno;
    if (fd >= 0) {
        std::memcpy(slot->path, pattern.c_str(), pattern.size() + 1);
        slot->inUse = 1;
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (fd < 0 && exists && (error == EACCES || error == EPERM)) {
        // A directory that takes no new file, holding a file that may be
        // written: the file is rewritten in place, as nothing else can be,
        // and cut to its new length only once complete, so that a run given
        // up before it writes leaves it whole.
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        inPlace_ = fd_ >= 0;
        return fd_ >= 0;
    }
    if (fd < 0) {
        errno = error;
        return false;
    }
    fd_ = fd;
    temporary_ = pattern;
    slot_ = static_cast<int>(slot - temporaries.data());
    if (::fchmod(fd_, mode) != 0) {
        const int chmodError = errno;
        Discard();
        errno = chmodError;
        return false;
    }
    return true;
}

std::string ReplacedFile::Directory() const { return DirectoryOf(target_); }

int ReplacedFile::Commit() {
    if (fd_ < 0) return 0;
    int error = 0;
    if (inPlace_) {
        const off_t end = ::lseek(fd_, 0, SEEK_CUR);
        if (end < 0 || ::ftruncate(fd_, end) != 0) error = errno;
        inPlace_ = false;
    }
    if (::close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
    if (temporary_.empty()) return error;
    if (error == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(temporary_.c_str());
    temporaries[static_cast<size_t>(slot_)].inUse = 0;
    temporary_.clear();
    slot_ = -1;
    return error;
}

void ReplacedFile::Discard() {
    if (fd_ >= 0) ::close(fd_);
    inPlace_ = false;
    fd_ = -1;
    if (temporary_.empty()) return;
    ::unlink(temporary_.c_str());
    temporaries[static_cast<size_t>(slot_)].inUse = 0;
    temporary_.clear();
    slot_ = -1;
}

}  // namespace zibrotan
