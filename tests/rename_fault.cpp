// Faults injected into the renames and links a run makes, loaded into the
// program with LD_PRELOAD by the command-line tests.
//
// ZIBROTAN_FAULT_RENAME="N:WHAT[,N:WHAT]..." makes the Nth rename of the run
// (counting from 1) fail with the error number WHAT, or, for WHAT "TERM",
// sends the program SIGTERM just before the Nth rename is made.
// ZIBROTAN_NO_EXCHANGE set makes every exchange of two names fail with
// EINVAL, as on a file system that has none (not counted as a rename);
// ZIBROTAN_NO_LINK set makes every hard link fail with EPERM.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int renames = 0;

// -1 when the rename is to fail (errno set), 0 when it is to go ahead.
int Inject() {
    const char* fault = std::getenv("ZIBROTAN_FAULT_RENAME");
    if (fault == nullptr) return 0;
    ++renames;
    for (const char* entry = fault; entry != nullptr && *entry != '\0';) {
        const int at = std::atoi(entry);
        const char* what = std::strchr(entry, ':');
        const char* next = std::strchr(entry, ',');
        entry = next == nullptr ? nullptr : next + 1;
        if (at != renames || what == nullptr) continue;
        if (std::strncmp(what + 1, "TERM", 4) == 0) {
            ::kill(::getpid(), SIGTERM);
            return 0;
        }
        errno = std::atoi(what + 1);
        return -1;
    }
    return 0;
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags) {
    if ((flags & RENAME_EXCHANGE) != 0 && std::getenv("ZIBROTAN_NO_EXCHANGE") != nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (Inject() != 0) return -1;
    using Function = int (*)(int, const char*, int, const char*, unsigned);
    return Next<Function>("renameat2")(fromDirectory, from, toDirectory, to, flags);
}

extern "C" int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) noexcept {
    if (Inject() != 0) return -1;
    using Function = int (*)(int, const char*, int, const char*);
    return Next<Function>("renameat")(fromDirectory, from, toDirectory, to);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    if (Inject() != 0) return -1;
    using Function = int (*)(const char*, const char*);
    return Next<Function>("rename")(from, to);
}

extern "C" int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) noexcept {
    if (std::getenv("ZIBROTAN_NO_LINK") != nullptr) {
        errno = EPERM;
        return -1;
    }
    using Function = int (*)(int, const char*, int, const char*, int);
    return Next<Function>("linkat")(fromDirectory, from, toDirectory, to, flags);
}
