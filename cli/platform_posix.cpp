#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "cli/platform.h"
#include "scanner/char_classes.h"

namespace zibrotan {

std::string ReasonOf(int systemError) {
    return std::string(std::strerror(systemError)) + " (" + std::to_string(systemError) + ")";
}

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
    // A name ending in "/" stays as it is, to be refused as a directory.
    if (last.empty() || last.find('.') != std::string::npos) return name;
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

// The name the symbolic link at path points to, taken from path's
// directory when relative; nullopt when it cannot be read.
std::optional<std::string> LinkTarget(const std::string& path) {
    char link[PATH_MAX];
    const ssize_t size = ::readlink(path.c_str(), link, sizeof link);
    if (size <= 0 || static_cast<size_t>(size) == sizeof link) return std::nullopt;
    const std::string target(link, static_cast<size_t>(size));
    return target[0] == '/' ? target : SplitLast(path).first + target;
}

// The name a chain of symbolic links ends in; the name itself when it is no
// link. A loop is left for the open that follows to report.
std::string FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        const std::optional<std::string> target = LinkTarget(path);
        if (!target) return path;
        path = *target;
    }
    return path;
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
    std::string directory = SplitLast(path).first;
    if (directory.empty()) return ".";
    if (directory.size() > 1) directory.pop_back();
    return directory;
}

bool EndsInSeparator(const std::string& name) { return !name.empty() && name.back() == '/'; }

bool SameTarget(const std::string& first, const std::string& second) {
    const std::string a = FollowLinks(first);
    const std::string b = FollowLinks(second);
    struct stat infoA {};
    struct stat infoB {};
    const bool existsA = ::stat(a.c_str(), &infoA) == 0;
    const bool existsB = ::stat(b.c_str(), &infoB) == 0;
    if (existsA || existsB) return existsA && existsB && infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
    // Names still to be made: the same last name in the same directory, the
    // directory known by what it is (a bind mount or a link shows one
    // directory under two paths), not by how it is spelled.
    if (SplitLast(a).second != SplitLast(b).second) return false;
    struct stat directoryA {};
    struct stat directoryB {};
    return ::stat(DirectoryOf(a).c_str(), &directoryA) == 0 && ::stat(DirectoryOf(b).c_str(), &directoryB) == 0 &&
           directoryA.st_dev == directoryB.st_dev && directoryA.st_ino == directoryB.st_ino;
}

// Replaced files --------------------------------------------------------------

namespace {

// Where a temporary's file stands in its life: written beside its target,
// then put in place one of three ways, or kept back when it could not be
// undone.
enum class Stage {
    Written,      // the temporary's name holds the new file; the target is untouched
    Exchanged,    // the target holds the new file, the temporary's name the earlier one
    RenamedOver,  // the target holds the new file; the earlier one is linked as the spare name
    RenamedNew,   // the target, made by the run, holds the new file
    Replaced,     // the target holds the new file; the earlier one is gone (never brought back)
    Undone,       // the earlier file is back under its name; nothing of the run is left
    KeptAside,    // the earlier file could not be brought back and stays where it is kept
};

// The temporaries a signal must remove, each by its directory's descriptor
// and its name there. A slot is filled while the signals are blocked and
// marked in use last, so the handler sees whole names only; it is in use
// exactly while its name holds nothing but the run's own unfinished file.
struct TemporarySlot {
    volatile std::sig_atomic_t inUse = 0;
    int directory = -1;
    char name[NAME_MAX + 1] = {};
    std::string target;        // the last component of the name replaced
    std::string spare;         // the earlier file's second name while RenamedOver
    bool existed = false;      // the target existed when the temporary was made
    bool keepEarlier = false;  // the earlier file must be kept until the commit is done
    Stage stage = Stage::Written;
};
std::array<TemporarySlot, 4> temporaries;  // the output and the page, with room to spare

// Signals whose default ends the process. Those from outside wait while
// files are put in place; a crash's cannot wait, but still removes the
// temporaries on its way.
constexpr std::array<int, 16> kOutsideSignals{SIGHUP,    SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                                              SIGALRM,   SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,
                                              SIGSTKFLT, SIGPIPE,   SIGXFSZ, SIGTRAP};
constexpr std::array<int, 6> kCrashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};

// The alternate stack a crash's handler runs on: a stack overflow leaves no
// room on the stack itself. Static, so that it is there before anything.
alignas(16) char crashStack[1 << 15];

// Set while the stack the run needs is taken: a fault then means the stack
// is too small, told as the run-time's out-of-memory error.
volatile std::sig_atomic_t takingStack = 0;

sigset_t signalsBeforeHold;

constexpr char kStackTooSmall[] = "Runtime error 203 at AllocateStack.\n";

extern "C" void RemoveTemporariesAndEnd(int signalNumber) {
    if (takingStack != 0) {
        const ssize_t ignored = ::write(STDERR_FILENO, kStackTooSmall, sizeof kStackTooSmall - 1);
        (void)ignored;
        ::_exit(203);
    }
    RemoveTemporariesNow();
    // The handler was reset on entry: the signal, blocked until the handler
    // returns, then ends the program with its usual status (a crash's, when
    // its instruction runs again).
    ::raise(signalNumber);
}

sigset_t OutsideSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : kOutsideSignals) sigaddset(&set, signalNumber);
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) sigaddset(&set, signalNumber);
    return set;
}

// The signals from outside wait while an object of this type lives, for a
// step no signal may cut in two; the mask before is the object's own, so
// holds may nest.
class OutsideSignalsWait {
public:
    OutsideSignalsWait() {
        const sigset_t outside = OutsideSignals();
        ::sigprocmask(SIG_BLOCK, &outside, &before_);
    }
    ~OutsideSignalsWait() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
    OutsideSignalsWait(const OutsideSignalsWait&) = delete;
    OutsideSignalsWait& operator=(const OutsideSignalsWait&) = delete;

private:
    sigset_t before_;
};

mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The file's attribute flags (append-only, immutable); 0 where the file
// system keeps none.
unsigned long AttributeFlags(const std::string& path, int openFlags) {
    unsigned long flags = 0;
#ifdef FS_IOC_GETFLAGS
    const int fd = ::open(path.c_str(), openFlags | O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return 0;
    int value = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &value) == 0) flags = static_cast<unsigned long>(static_cast<unsigned>(value));
    ::close(fd);
#else
    (void)path;
    (void)openFlags;
#endif
    return flags;
}

bool AppendOnlyOrImmutable(const std::string& path, int openFlags) {
#ifdef FS_IOC_GETFLAGS
    return (AttributeFlags(path, openFlags) & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
#else
    return AttributeFlags(path, openFlags) != 0;
#endif
}

// A name no other run uses at the same moment.
std::string UniqueSuffix() {
    static unsigned long long state = 0;
    if (state == 0) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        state = (static_cast<unsigned long long>(::getpid()) << 32) ^ static_cast<unsigned long long>(now.tv_nsec) ^
                (static_cast<unsigned long long>(now.tv_sec) << 20);
    }
    static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        suffix += kDigits[(state >> 33) % 62];
    }
    return suffix;
}

// Whether an exchange of names failed because the file system has none
// (network and some FUSE file systems), not for a reason of the names.
bool NoExchangeHere(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

}  // namespace

namespace {

NameKind KindOf(const struct stat& info) {
    if (S_ISREG(info.st_mode)) return NameKind::RegularFile;
    if (S_ISDIR(info.st_mode)) return NameKind::Directory;
    return NameKind::Other;
}

}  // namespace

NameKind KindOfDescriptor(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? KindOf(info) : NameKind::Missing;
}

bool IsPipe(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

std::optional<NameKind> KindOfName(const std::string& name) {
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) {
        if (errno == ENOENT) return NameKind::Missing;
        return std::nullopt;
    }
    return KindOf(info);
}

int OpenDirectly(const std::string& name) { return ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY); }

std::optional<std::string> FollowLinksSafely(const std::string& name) {
    std::string path = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        struct stat directory {};
        if (::stat(DirectoryOf(path).c_str(), &directory) == 0 && (directory.st_mode & S_ISVTX) != 0 &&
            (directory.st_mode & S_IWOTH) != 0 && info.st_uid != ::geteuid() && info.st_uid != directory.st_uid) {
            errno = EACCES;
            return std::nullopt;
        }
        const std::optional<std::string> target = LinkTarget(path);
        if (!target) return path;
        path = *target;
    }
    return path;
}

bool MayReplace(const std::string& target, bool exists) {
    const std::string directoryName = DirectoryOf(target);
    struct stat directory {};
    if (::stat(directoryName.c_str(), &directory) != 0) return false;
    // A rename takes an entry out of the directory, which an append-only or
    // immutable one forbids.
    if (AppendOnlyOrImmutable(directoryName, O_DIRECTORY)) {
        errno = EPERM;
        return false;
    }
    if (!exists) return true;
    // Refused as an open for writing would refuse it.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
    if (AppendOnlyOrImmutable(target, 0)) {
        errno = EPERM;
        return false;
    }
    // In a sticky directory only the file's owner, the directory's owner and
    // the superuser may replace it.
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) return false;
    const uid_t runner = ::geteuid();
    if ((directory.st_mode & S_ISVTX) != 0 && runner != 0 && info.st_uid != runner && directory.st_uid != runner) {
        errno = EPERM;
        return false;
    }
    return true;
}

namespace {

// A slot that no temporary uses; null when every one is taken.
TemporarySlot* FreeSlot() {
    for (TemporarySlot& slot : temporaries) {
        if (slot.inUse == 0 && slot.directory < 0) return &slot;
    }
    return nullptr;
}

// Closes directory, keeping errno: for a temporary that cannot be made.
Temporary NoTemporary(int directory) {
    const int error = errno;
    ::close(directory);
    errno = error;
    return {};
}

// Makes a new file or link in directory named prefix, a unique suffix and
// ending; make(name) is the call that makes it, -1 with errno EEXIST when the
// name is taken. The name, or nullopt with errno set.
template <typename Make>
std::optional<std::string> MakeUniquelyNamed(const std::string& prefix, std::string_view ending, Make make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + UniqueSuffix();
        name += ending;
        if (make(name) >= 0) return name;
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

// Creates a new file in directory, named prefix and a unique suffix, and
// lists it in slot for removal on a signal. The signals from outside wait
// meanwhile, so that no file is there unlisted. The descriptor, or -1 with
// errno set.
int CreateListed(TemporarySlot& slot, int directory, const std::string& prefix) {
    const OutsideSignalsWait wait;
    int fd = -1;
    const std::optional<std::string> name = MakeUniquelyNamed(prefix, "", [&](const std::string& candidate) {
        fd = ::openat(directory, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        return fd;
    });
    if (name) {
        std::memcpy(slot.name, name->c_str(), name->size() + 1);
        slot.directory = directory;
        slot.inUse = 1;
    }
    return name ? fd : -1;
}

// Whether the earlier file beside the temporary can be kept while the new one
// takes its name: by an exchange of the two names, or by a second name linked
// to it. Tried on the run's own files, with the signals from outside held:
// a link to the temporary first (what nearly every file system allows), then
// an exchange of the temporary with a second file of the run's. False with
// errno set when neither works there.
bool EarlierFileCanBeKept(const TemporarySlot& slot) {
    const OutsideSignalsWait wait;
    const std::string prefix = std::string(slot.name) + ".";
    bool kept = false;
    int error = 0;
    if (const std::optional<std::string> link = MakeUniquelyNamed(prefix, "", [&](const std::string& candidate) {
            return ::linkat(slot.directory, slot.name, slot.directory, candidate.c_str(), 0);
        })) {
        ::unlinkat(slot.directory, link->c_str(), 0);
        kept = true;
    } else {
        error = errno;
        int fd = -1;
        if (const std::optional<std::string> other = MakeUniquelyNamed(prefix, "", [&](const std::string& candidate) {
                fd = ::openat(slot.directory, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              0600);
                return fd;
            })) {
            ::close(fd);
            kept = ::renameat2(slot.directory, slot.name, slot.directory, other->c_str(), RENAME_EXCHANGE) == 0;
            // Both files are empty and the run's own: which name holds which
            // does not matter.
            ::unlinkat(slot.directory, other->c_str(), 0);
        }
    }
    if (!kept) errno = error == EPERM || error == ENOSYS || error == EOPNOTSUPP || error == 0 ? EOPNOTSUPP : error;
    return kept;
}

// The mode the temporary fd gets: for a new file 0666 less the umask; for a
// file that replaces earlier, its mode, after fd has taken its owner and
// group where they can be kept.
mode_t ModeTakenOver(int fd, const struct stat* earlier) {
    if (earlier == nullptr) return 0666 & ~CurrentUmask();
    mode_t mode = earlier->st_mode & 07777;
    // The superuser keeps the owner and group; anyone keeps the group where
    // they belong to it. (What cannot be kept is told by the file itself
    // below.)
    const int ignored = ::geteuid() == 0 ? ::fchown(fd, earlier->st_uid, earlier->st_gid)
                                         : ::fchown(fd, static_cast<uid_t>(-1), earlier->st_gid);
    (void)ignored;
    // A setuid or setgid bit goes only with the owner or group it was given
    // for.
    struct stat now {};
    const bool known = ::fstat(fd, &now) == 0;
    if (!known || now.st_uid != earlier->st_uid) mode &= ~static_cast<mode_t>(S_ISUID);
    if (!known || now.st_gid != earlier->st_gid) mode &= ~static_cast<mode_t>(S_ISGID);
    return mode;
}

// Gives up a temporary just made, keeping errno.
Temporary GiveUp(int fd, int slot) {
    const int error = errno;
    ::close(fd);
    RemoveTemporary(slot);
    errno = error;
    return {};
}

}  // namespace

Temporary CreateTemporaryBeside(const std::string& target, bool exists, bool keepEarlier) {
    TemporarySlot* slot = FreeSlot();
    if (slot == nullptr) {
        errno = EMFILE;
        return {};
    }
    const int directory = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return {};
    struct stat earlier {};
    if (exists && ::stat(target.c_str(), &earlier) != 0) return NoTemporary(directory);
    const std::string last = SplitLast(target).second;
    slot->target = last;
    slot->spare.clear();
    slot->existed = exists;
    slot->keepEarlier = keepEarlier;
    slot->stage = Stage::Written;
    // A hidden name beside the target, short enough for any file system.
    const int fd = CreateListed(*slot, directory, "." + last.substr(0, 200) + ".");
    if (fd < 0) return NoTemporary(directory);
    const Temporary made{fd, static_cast<int>(slot - temporaries.data())};
    if (::fchmod(fd, ModeTakenOver(fd, exists ? &earlier : nullptr)) != 0) return GiveUp(fd, made.slot);
    if (exists && keepEarlier && !EarlierFileCanBeKept(*slot)) return GiveUp(fd, made.slot);
    return made;
}

namespace {

// The earlier file linked under a spare name, so that it is still there to
// be brought back once the new one has taken its name; nullopt with errno set
// when the file system makes no second name (or the earlier file is gone).
std::optional<std::string> LinkSpare(const TemporarySlot& temporary) {
    return MakeUniquelyNamed("." + temporary.target.substr(0, 200) + ".", "~", [&](const std::string& candidate) {
        return ::linkat(temporary.directory, temporary.target.c_str(), temporary.directory, candidate.c_str(), 0);
    });
}

}  // namespace

int PutInPlace(int slot) {
    TemporarySlot& temporary = temporaries[static_cast<size_t>(slot)];
    const int dir = temporary.directory;
    // The name will hold the earlier file or nothing: no longer the signal's
    // to remove.
    temporary.inUse = 0;
    auto failed = [&](int error) {
        temporary.inUse = 1;
        return error;
    };
    bool replacing = temporary.existed;
    if (replacing) {
        // An exchange keeps the earlier file under the temporary's name, to be
        // brought back when a later file of the run cannot be put in place.
        if (::renameat2(dir, temporary.name, dir, temporary.target.c_str(), RENAME_EXCHANGE) == 0) {
            temporary.stage = Stage::Exchanged;
            return 0;
        }
        const int error = errno;
        // An earlier file gone meanwhile leaves a new name to make.
        if (error == ENOENT) replacing = false;
        if (error != ENOENT && !NoExchangeHere(error)) return failed(error);
    }
    if (replacing) {
        // Where names cannot be exchanged, a second name keeps the earlier
        // file; a file that is never brought back may go without one.
        const std::optional<std::string> spare = LinkSpare(temporary);
        if (!spare && temporary.keepEarlier) return failed(errno);
        if (spare) {
            if (::renameat(dir, temporary.name, dir, temporary.target.c_str()) != 0) {
                const int error = errno;
                ::unlinkat(dir, spare->c_str(), 0);
                return failed(error);
            }
            temporary.spare = *spare;
            temporary.stage = Stage::RenamedOver;
            return 0;
        }
    }
    if (::renameat(dir, temporary.name, dir, temporary.target.c_str()) != 0) return failed(errno);
    temporary.stage = replacing ? Stage::Replaced : Stage::RenamedNew;
    return 0;
}

std::string UndoPutInPlace(int slot) {
    TemporarySlot& temporary = temporaries[static_cast<size_t>(slot)];
    const int dir = temporary.directory;
    switch (temporary.stage) {
        case Stage::Written:
        case Stage::Undone:
        case Stage::KeptAside:
        case Stage::Replaced:
            return {};
        case Stage::Exchanged:
            if (::renameat2(dir, temporary.name, dir, temporary.target.c_str(), RENAME_EXCHANGE) == 0) {
                temporary.stage = Stage::Written;
                temporary.inUse = 1;
                return {};
            }
            temporary.stage = Stage::KeptAside;
            return temporary.name;
        case Stage::RenamedOver:
            // The new file goes with the name it took.
            if (::renameat(dir, temporary.spare.c_str(), dir, temporary.target.c_str()) == 0) {
                temporary.stage = Stage::Undone;
                return {};
            }
            temporary.stage = Stage::KeptAside;
            return temporary.spare;
        case Stage::RenamedNew:
            // A name the run made: taken back to the temporary's, which goes.
            if (::renameat(dir, temporary.target.c_str(), dir, temporary.name) == 0) {
                temporary.stage = Stage::Written;
                temporary.inUse = 1;
            }
            // A new name that stays holds no earlier file: nothing is lost.
            return {};
    }
    return {};
}

void RemoveTemporary(int slot) {
    TemporarySlot& temporary = temporaries[static_cast<size_t>(slot)];
    temporary.inUse = 0;
    switch (temporary.stage) {
        case Stage::Written:
        case Stage::Exchanged:
            ::unlinkat(temporary.directory, temporary.name, 0);
            break;
        case Stage::RenamedOver:
            ::unlinkat(temporary.directory, temporary.spare.c_str(), 0);
            break;
        case Stage::RenamedNew:
        case Stage::Replaced:
        case Stage::Undone:
        case Stage::KeptAside:
            break;
    }
    ::close(temporary.directory);
    temporary.directory = -1;
    temporary.stage = Stage::Written;
    temporary.spare.clear();
}

void RemoveTemporariesNow() {
    for (TemporarySlot& slot : temporaries) {
        if (slot.inUse != 0) ::unlinkat(slot.directory, slot.name, 0);
    }
}

EndingSignalsHeld::EndingSignalsHeld() {
    const sigset_t blocked = OutsideSignals();
    ::sigprocmask(SIG_BLOCK, &blocked, &signalsBeforeHold);
}

EndingSignalsHeld::~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &signalsBeforeHold, nullptr); }

namespace {

void OpenClosedStandardStreams() {
    for (int fd = kStandardInput; fd <= kStandardError; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free number is this one.
        const int opened = ::open("/dev/null", fd == kStandardInput ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) ::close(opened);
    }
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
    if (!found) {
        // Why the exact name is not there: missing, or behind a directory
        // the runner may not search.
        struct stat info {};
        errno = ENOENT;
        if (::lstat(name.c_str(), &info) != 0 && errno != ENOENT) return -1;
        errno = ENOENT;
        return -1;
    }
    const int fd = ::open(found->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    path = *found;
    return fd;
}

// The process -------------------------------------------------------------------

namespace {

// The stack the deepest step of a run takes, with a wide margin: its
// buffers are on the heap, so this is calls and small locals.
constexpr size_t kStackTheRunNeeds = 64 * 1024;

// Touches the stack down to what the run needs, so that the system maps it
// now: under a limit on the stack or on the address space that leaves too
// little, the fault comes here, where the handler tells it as the run-time's
// out-of-memory error before any file is touched, and not in the middle of
// the run.
[[gnu::noinline]] void TakeStack() {
    volatile char stack[kStackTheRunNeeds];
    for (size_t at = 0; at < sizeof stack; at += 1024) stack[at] = 0;
    stack[sizeof stack - 1] = 0;
}

}  // namespace

void PrepareProcess() {
    OpenClosedStandardStreams();
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    RemoveTemporariesOnSignals();
    takingStack = 1;
    TakeStack();
    takingStack = 0;
}

std::vector<std::string> CommandArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// A terminal that says it is dumb takes no colour sequences, as compilers
// have it.
bool ColourWanted() {
    const char* term = std::getenv("TERM");
    return ::isatty(STDERR_FILENO) == 1 && std::getenv("NO_COLOR") == nullptr &&
           (term == nullptr || std::strcmp(term, "dumb") != 0);
}

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

void WriteToStandardErrorAsLastResort(std::string_view text) {
    const ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
}

void RemoveTemporariesOnSignals() {
    stack_t alternate{};
    alternate.ss_sp = crashStack;
    alternate.ss_size = sizeof crashStack;
    const bool alternateStack = ::sigaltstack(&alternate, nullptr) == 0;
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndEnd;
    sigemptyset(&action.sa_mask);
    // The signals from outside, some fifty, each set with one call: held
    // meanwhile, so that one the program was started with ignored, put back
    // at once, is never taken by the handler (setting it ignored again drops
    // it, if it came).
    action.sa_flags = SA_RESETHAND;
    {
        const OutsideSignalsWait wait;
        auto handleFromOutside = [&](int signalNumber) {
            struct sigaction previous {};
            if (::sigaction(signalNumber, &action, &previous) == 0 && previous.sa_handler == SIG_IGN) {
                ::sigaction(signalNumber, &previous, nullptr);
            }
        };
        for (int signalNumber : kOutsideSignals) handleFromOutside(signalNumber);
        for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) handleFromOutside(signalNumber);
    }
    // A crash's signals cannot be held: each is looked at first.
    action.sa_flags = SA_RESETHAND | (alternateStack ? SA_ONSTACK : 0);
    for (int signalNumber : kCrashSignals) {
        struct sigaction previous {};
        if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

}  // namespace zibrotan

// The prompts and the console window ----------------------------------------------

namespace zibrotan {

const bool kWindowsConventions = false;

bool NameExists(const std::string& name) {
    struct stat info {};
    return !name.empty() && ::lstat(name.c_str(), &info) == 0;
}

// A terminal outlives the programs started in it.
unsigned ConsoleProcessCount() { return 0; }

bool RunningUnderWine() { return false; }

}  // namespace zibrotan

// Console text ------------------------------------------------------------------

namespace zibrotan {

// A line ends in "\n" wherever the text goes.
bool WriteConsoleText(int fd, const char* text, size_t size) { return WriteAll(fd, text, size); }

}  // namespace zibrotan
