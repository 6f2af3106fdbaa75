// The harness of the command-line tests: runs a program in a fresh temporary
// directory with given arguments, standard input and files, and compares the
// whole console transcript, the files afterwards (byte for byte) and the exit
// code. The console texts and the source most rows share are here too.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cli_harness {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;  // relative path -> content

// Console texts ---------------------------------------------------------------

inline const std::string kStart =
    "\n"
    "ZIBROTAN   25-IV-1990\n"
    "\n"
    "Translates a uPD7508 NEC source to a uPD7508 CALM source.\n"
    "Generates instructions with data sizes (i.e. NOT.4 A). Use /N if not.\n"
    "ZIBROTAN input_file output_file [/N]\n"
    "\n";
inline const std::string kAskInput = "Input filename (.INP):  ";
inline const std::string kAskOutput = "Output filename (.OUT): ";

inline std::string Chosen(const std::string& input, const std::string& output) {
    return "Input filename:  " + input + "\nOutput filename: " + output + "\n";
}

// The diagnostic of the fault in kSource (or at the given place).
inline std::string Fault46(const std::string& file, int line = 2, int column = 6) {
    return file + ":" + std::to_string(line) + ":" + std::to_string(column) +
           ": error: end of statement expected [46]\n";
}

inline std::string Summary(long lines, long errors) {
    return "Source lines / errors: " + std::to_string(lines) + " / " + std::to_string(errors) + "\n";
}

inline std::string Header(bool dataSize) {
    return std::string("\t.PROC\tUPD7508\r\n\t.PROCSET ") + (dataSize ? "DATASIZE" : "NODATASIZE") + "\r\n";
}

// Why an answer holding a NUL is refused.
inline const std::string kNoNul = ": no file name can hold a NUL byte\n";

// An earlier translation of this program's, as an output replaced by a run.
inline const std::string kEarlierOutput = Header(true) + "earlier output\r\n";

inline std::string Repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

// The source used by most rows: one translated line and one fault.
inline const std::string kSource = "LOOP: LAI 0FH ; init\r\n  RT X\r\n";
inline const std::string kEcho = "LOOP: LAI 0FH ; init\n  RT X\n";
inline const std::string kFaultReport = "  RET X\n      ^ 46\n";
inline const std::string kTranslated = kFaultReport + "\n" + Summary(2, 1);
inline const std::string kCalm = Header(true) + "LOOP: MOVE.4 #16'F,A ; init\r\n  RET X\r\n      ^ 46\r\n";
inline const std::string kCalmNoSize = Header(false) + "LOOP: MOVE #16'F,A ; init\r\n  RET X\r\n      ^ 46\r\n";

// Harness ---------------------------------------------------------------------

// The program the rows run: this build's, unless ZIBROTAN_TEST_PROGRAM names
// another (a build for another system), then started through
// ZIBROTAN_TEST_EMULATOR if that is set.
inline std::vector<std::string> ProgramCommand() {
    const char* program = std::getenv("ZIBROTAN_TEST_PROGRAM");
    const char* emulator = std::getenv("ZIBROTAN_TEST_EMULATOR");
    if (program == nullptr || *program == '\0') return {ZIBROTAN_EXE};
    if (emulator == nullptr || *emulator == '\0') return {program};
    return {emulator, program};
}

// Whether the program the rows run is a Windows build.
inline bool WindowsProgram() {
    const char* program = std::getenv("ZIBROTAN_TEST_PROGRAM");
    return program != nullptr && std::string_view(program).ends_with(".exe");
}

// Expected console text as the program writes it into a file or a pipe: a
// Windows program ends each line with CR LF there, as Windows's programs do.
// Lines that already end in CR LF (the CALM text on standard output) are
// written as they are, so they stay.
inline std::string Redirected(const std::string& text) {
    if (!WindowsProgram()) return text;
    std::string written;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) written += '\r';
        written += text[i];
    }
    return written;
}

enum class StandardOutput { File, ClosedPipe, FullDisk };

struct Invocation {
    std::vector<std::string> args{};
    std::string typed{};  // standard input
    Files files{};        // a path ending in "/" is a directory
    Files links{};        // symbolic links: name -> target
    StandardOutput standardOutput = StandardOutput::File;
    std::string stdinFile{};            // standard input from this file of the work directory instead of typed
    bool fullStandardError = false;     // standard error on a full disk instead of a file
    long fileSizeLimit = 0;             // bytes any file may grow to, 0 for no limit
    bool unprivileged = false;          // run as nobody even when the tests run as root
    std::vector<int> closed{};          // standard streams the program starts with closed
    Files environment{};                // variables added to the program's environment
    long memoryLimit = 0;               // bytes of address space, 0 for no limit
    long stackLimit = 0;                // bytes of stack, 0 for no limit
    long descriptorLimit = 0;           // descriptors the program may have open, 0 for no limit
    std::vector<int> ignoredSignals{};  // signals the program starts with ignored (as under nohup)
};

struct Outcome {
    std::string console;  // standard output
    std::string errors;   // standard error
    int exitCode = -1;    // 1000 + signal number when killed by a signal
    Files files;          // regular files in the working directory afterwards
};

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "zibrotan-cli-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        fs::create_directory(Work());
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    fs::path Root() const { return root_; }
    fs::path Work() const { return root_ / "work"; }  // the program's working directory

    void Populate(const Files& files, const Files& links) const {
        for (const auto& [name, content] : files) {
            if (name.ends_with('/')) {
                fs::create_directories(Work() / name);
            } else {
                WriteFile(Work() / name, content);
            }
        }
        for (const auto& [name, target] : links) fs::create_symlink(target, Work() / name);
    }

    Files Listing() const {
        Files files;
        for (const auto& entry : fs::recursive_directory_iterator(Work())) {
            if (entry.is_regular_file() && !entry.is_symlink()) {
                files[entry.path().lexically_relative(Work()).generic_string()] = ReadFile(entry.path());
            }
        }
        return files;
    }

private:
    fs::path root_;
};

inline int OpenOrFail(const char* path, int flags) {
    const int fd = ::open(path, flags | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error(std::string("cannot open ") + path);
    return fd;
}

// Starts the program in dir with the given descriptors as its standard
// streams. SIGPIPE is reset to its default, so that the program has to deal
// with it itself.
struct Restrictions {
    long fileSizeLimit = 0;
    bool unprivileged = false;
    std::vector<int> closed{};
    Files environment{};
    long memoryLimit = 0;
    long stackLimit = 0;
    long descriptorLimit = 0;
    std::vector<int> ignoredSignals{};
};

inline pid_t Spawn(const fs::path& dir, const std::vector<std::string>& args, int in, int out, int err,
                   Restrictions restrictions = {}) {
    std::vector<std::string> words = ProgramCommand();
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string where = dir.string();

    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const int number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) std::signal(number, SIG_DFL);
        for (const int number : restrictions.ignoredSignals) std::signal(number, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(where.c_str()) != 0) _exit(126);
        for (const int fd : restrictions.closed) ::close(fd);
        for (const auto& [name, value] : restrictions.environment) ::setenv(name.c_str(), value.c_str(), 1);
        // A signal that dumps core leaves no core file among the files compared.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        for (const auto& [resource, value] :
             {std::pair{RLIMIT_AS, restrictions.memoryLimit}, std::pair{RLIMIT_STACK, restrictions.stackLimit},
              std::pair{RLIMIT_NOFILE, restrictions.descriptorLimit}}) {
            if (value <= 0) continue;
            const rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
            if (::setrlimit(resource, &limit) != 0) _exit(126);
        }
        if (restrictions.fileSizeLimit > 0) {
            const rlimit limit{static_cast<rlim_t>(restrictions.fileSizeLimit),
                               static_cast<rlim_t>(restrictions.fileSizeLimit)};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        if (restrictions.unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(126);
        ::execvp(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) throw std::runtime_error("fork failed");
    return pid;
}

inline int WaitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
    return -1;
}

inline Outcome RunProgram(const Invocation& call) {
    std::signal(SIGPIPE, SIG_IGN);  // writing to a child that has gone must not end the tests
    TempDir dir;
    dir.Populate(call.files, call.links);
    WriteFile(dir.Root() / "stdin", call.typed);

    const fs::path stdinPath = call.stdinFile.empty() ? dir.Root() / "stdin" : dir.Work() / call.stdinFile;
    const int in = OpenOrFail(stdinPath.c_str(), O_RDONLY);
    const int err = call.fullStandardError ? OpenOrFail("/dev/full", O_WRONLY)
                                           : OpenOrFail((dir.Root() / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    int out = -1;
    switch (call.standardOutput) {
        case StandardOutput::File:
            out = OpenOrFail((dir.Root() / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC);
            break;
        case StandardOutput::FullDisk:
            out = OpenOrFail("/dev/full", O_WRONLY);
            break;
        case StandardOutput::ClosedPipe: {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
            ::close(ends[0]);  // the reader is gone before the program starts
            out = ends[1];
            break;
        }
    }
    if (call.unprivileged) {
        // Nobody must be able to work in the directory.
        fs::permissions(dir.Root(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::permissions(dir.Work(), fs::perms::all);
    }
    const pid_t pid = Spawn(dir.Work(), call.args, in, out, err,
                            {call.fileSizeLimit, call.unprivileged, call.closed, call.environment, call.memoryLimit,
                             call.stackLimit, call.descriptorLimit, call.ignoredSignals});
    ::close(in);
    ::close(out);
    ::close(err);

    Outcome outcome;
    outcome.exitCode = WaitForExit(pid);
    if (call.standardOutput == StandardOutput::File) outcome.console = ReadFile(dir.Root() / "stdout");
    if (!call.fullStandardError) outcome.errors = ReadFile(dir.Root() / "stderr");
    outcome.files = dir.Listing();
    return outcome;
}

// One run and everything it must leave behind.
struct Row {
    const char* id = "";
    std::vector<std::string> args{};
    std::string typed{};
    Files files{};          // before the run
    std::string console{};  // the whole standard output
    Files written{};        // files created or overwritten; all others stay as they were
    int exitCode = 0;
    std::string errors{};  // the whole standard error
    Files links{};
    StandardOutput standardOutput = StandardOutput::File;
    std::string stdinFile{};
    bool fullStandardError = false;
    long fileSizeLimit = 0;
    bool unprivileged = false;
    std::vector<int> closed{};
    Files environment{};
};

inline void CheckRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const Outcome got =
            RunProgram({row.args, row.typed, row.files, row.links, row.standardOutput, row.stdinFile,
                        row.fullStandardError, row.fileSizeLimit, row.unprivileged, row.closed, row.environment});
        Files expected;
        for (const auto& [name, content] : row.files) {
            if (!name.ends_with('/')) expected[name] = content;
        }
        for (const auto& [name, content] : row.written) expected[name] = content;
        EXPECT_EQ(got.console, Redirected(row.console));
        EXPECT_EQ(got.errors, Redirected(row.errors));
        EXPECT_EQ(got.exitCode, row.exitCode);
        EXPECT_EQ(got.files, expected);
    }
}

inline const Files kProg{{"prog.inp", kSource}};

// A run with a terminal on standard input, as when a person types the
// answers, and standard output in a file. What the terminal showed has the
// terminal's own control sequences (a Windows console under Wine draws with
// them) and CRs removed.
struct TerminalOutcome {
    std::string terminal;  // what the terminal showed
    std::string console;   // standard output
    std::string errors;    // standard error, when it is not the terminal
    int exitCode = -1;
    Files files;
};

inline std::string WithoutControlSequences(const std::string& shown) {
    std::string text;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == '\r') continue;
        if (shown[i] != '\x1b') {
            text += shown[i];
            continue;
        }
        // ESC [ parameters final, ESC ] ... BEL, or ESC and one character.
        if (i + 1 < shown.size() && shown[i + 1] == '[') {
            i += 2;
            while (i < shown.size() && !(shown[i] >= '@' && shown[i] <= '~')) ++i;
        } else if (i + 1 < shown.size() && shown[i + 1] == ']') {
            while (i < shown.size() && shown[i] != '\x07') ++i;
        } else {
            ++i;
        }
    }
    return text;
}

// typed is typed once the terminal shows typeAfter (a console under Wine
// takes keys only once it is ready; what comes before is lost).
inline TerminalOutcome RunOnTerminal(const std::vector<std::string>& args, const Files& files, const std::string& typed,
                                     const std::string& typeAfter, bool errorsOnTerminal) {
    TempDir dir;
    dir.Populate(files, {});
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no pty");
    const int slave = OpenOrFail(::ptsname(master), O_RDWR | O_NOCTTY);
    // What is typed is not shown back, and line ends pass unchanged: the
    // transcript is the program's alone, and a typed CR LF is Enter both to
    // a POSIX program (a line with a CR before its end) and to a console
    // under Wine (the CR; the LF stays unread).
    termios mode{};
    ::tcgetattr(slave, &mode);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ::tcsetattr(slave, TCSANOW, &mode);
    const int out = OpenOrFail((dir.Root() / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    const int err =
        errorsOnTerminal ? slave : OpenOrFail((dir.Root() / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    const pid_t pid = Spawn(dir.Work(), args, slave, out, err);
    ::close(out);
    if (err != slave) ::close(err);
    ::close(slave);

    // Read until the program has ended and the terminal has nothing more: a
    // process of Wine's may keep the terminal open after the program's end.
    TerminalOutcome outcome;
    std::string shown;
    bool typing = !typed.empty();
    bool ended = false;
    for (int waited = 0; waited < 600;) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 100) > 0) {
            char chunk[4096];
            const ssize_t got = ::read(master, chunk, sizeof chunk);
            if (got <= 0) break;  // EIO once nothing holds the terminal open
            shown.append(chunk, static_cast<size_t>(got));
            if (typing && WithoutControlSequences(shown).find(typeAfter) != std::string::npos) {
                typing = false;
                if (::write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
                    throw std::runtime_error("cannot type");
                }
            }
            continue;
        }
        if (ended) break;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        }
        ++waited;
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        const int code = WaitForExit(pid);
        outcome.exitCode = ended ? outcome.exitCode : code;
    }
    ::close(master);
    outcome.terminal = WithoutControlSequences(shown);
    outcome.console = ReadFile(dir.Root() / "stdout");
    if (!errorsOnTerminal) outcome.errors = ReadFile(dir.Root() / "stderr");
    outcome.files = dir.Listing();
    return outcome;
}

}  // namespace cli_harness
