// A fault injected into the renames a run makes, loaded into the program
// with LD_PRELOAD by the command-line tests. ZIBROTAN_FAULT_RENAME="N:WHAT"
// makes the Nth rename of the run (counting from 1) fail with the error
// number WHAT, or, for WHAT "TERM", sends the program SIGTERM just before the
// Nth rename is made.
#include <dlfcn.h>
#include <fcntl.h>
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
    const int at = std::atoi(fault);
    if (++renames != at) return 0;
    const char* what = std::strchr(fault, ':');
    if (what == nullptr) return 0;
    if (std::strcmp(what + 1, "TERM") == 0) {
        ::kill(::getpid(), SIGTERM);
        return 0;
    }
    errno = std::atoi(what + 1);
    return -1;
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags) {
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
