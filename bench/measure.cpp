// zibrotan_measure [--in FILE] [--out FILE] COMMAND [ARG...]: runs the
// command once with standard input from the --in FILE (/dev/null without
// one) and standard output to the --out FILE (/dev/null without one), and
// prints on one line its wall time, its user and system
// time and its peak resident memory, as the kernel counts them for that one
// child, then exits with the child's exit code:
//   wall_s=0.041230 user_s=0.031000 sys_s=0.009000 maxrss_kib=2740 status=0
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const char* in = "/dev/null";
    const char* out = "/dev/null";
    while (argc > first + 1 && (std::strcmp(argv[first], "--in") == 0 || std::strcmp(argv[first], "--out") == 0)) {
        (argv[first][2] == 'i' ? in : out) = argv[first + 1];
        first += 2;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: %s [--in FILE] [--out FILE] COMMAND [ARG...]\n", argv[0]);
        return 2;
    }
    const double start = Now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child == 0) {
        const int input = open(in, O_RDONLY);
        const int console = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (input < 0 || console < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(console, STDOUT_FILENO) < 0) {
            std::perror("redirect");
            _exit(127);
        }
        close(input);
        close(console);
        execvp(argv[first], argv + first);
        std::fprintf(stderr, "%s: cannot run %s: %s\n", argv[0], argv[first], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("wait4");
            return 2;
        }
    }
    const double wall = Now() - start;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("wall_s=%.6f user_s=%.6f sys_s=%.6f maxrss_kib=%ld status=%d\n", wall, Seconds(usage.ru_utime),
                Seconds(usage.ru_stime), usage.ru_maxrss, code);
    return code;
}
