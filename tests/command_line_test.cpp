// Runs the built program in a fresh temporary directory with given arguments,
// standard input and files, and compares the whole console transcript, the
// files afterwards (byte for byte) and the exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;  // relative path -> content

// Console texts ---------------------------------------------------------------

const std::string kStart =
    "\n"
    "ZIBROTAN   25-IV-1990\n"
    "\n"
    "Translates a uPD7508 NEC source to a uPD7508 CALM source.\n"
    "Generates instructions with data sizes (i.e. NOT.4 A). Use /N if not.\n"
    "ZIBROTAN input_file output_file [/N]\n"
    "\n";
const std::string kAskInput = "Input filename (.INP):  ";
const std::string kAskOutput = "Output filename (.OUT): ";

std::string Chosen(const std::string& input, const std::string& output) {
    return "Input filename:  " + input + "\nOutput filename: " + output + "\n";
}

// The diagnostic of the fault in kSource (or at the given place).
std::string Fault46(const std::string& file, int line = 2, int column = 6) {
    return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": error: end of statement expected [46]\n";
}

std::string Summary(long lines, long errors) {
    return "Source lines / errors: " + std::to_string(lines) + " / " + std::to_string(errors) + "\n";
}

std::string Header(bool dataSize) {
    return std::string("\t.PROC\tUPD7508\r\n\t.PROCSET ") + (dataSize ? "DATASIZE" : "NODATASIZE") + "\r\n";
}

std::string Repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

// The source used by most rows: one translated line and one fault.
const std::string kSource = "LOOP: LAI 0FH ; init\r\n  RT X\r\n";
const std::string kEcho = "LOOP: LAI 0FH ; init\n  RT X\n";
const std::string kFaultReport = "  RET X\n      ^ 46\n";
const std::string kTranslated = kFaultReport + "\n" + Summary(2, 1);
const std::string kCalm = Header(true) + "LOOP: MOVE.4 #16'F,A ; init\r\n  RET X\r\n      ^ 46\r\n";
const std::string kCalmNoSize = Header(false) + "LOOP: MOVE #16'F,A ; init\r\n  RET X\r\n      ^ 46\r\n";

// Harness ---------------------------------------------------------------------

enum class StandardOutput { File, ClosedPipe, FullDisk };

struct Invocation {
    std::vector<std::string> args{};
    std::string typed{};  // standard input
    Files files{};        // a path ending in "/" is a directory
    Files links{};        // symbolic links: name -> target
    StandardOutput standardOutput = StandardOutput::File;
    std::string stdinFile{};  // standard input from this file of the work directory instead of typed
    bool fullStandardError = false;  // standard error on a full disk instead of a file
    long fileSizeLimit = 0;          // bytes any file may grow to, 0 for no limit
    bool unprivileged = false;       // run as nobody even when the tests run as root
};

struct Outcome {
    std::string console;  // standard output
    std::string errors;   // standard error
    int exitCode = -1;    // 1000 + signal number when killed by a signal
    Files files;          // regular files in the working directory afterwards
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& content) {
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

int OpenOrFail(const char* path, int flags) {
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
};

pid_t Spawn(const fs::path& dir, const std::vector<std::string>& args, int in, int out, int err,
            Restrictions restrictions = {}) {
    std::vector<std::string> words{ZIBROTAN_EXE};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string where = dir.string();

    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const int number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) std::signal(number, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(where.c_str()) != 0) _exit(126);
        if (restrictions.fileSizeLimit > 0) {
            const rlimit limit{static_cast<rlim_t>(restrictions.fileSizeLimit),
                               static_cast<rlim_t>(restrictions.fileSizeLimit)};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        if (restrictions.unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(126);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) throw std::runtime_error("fork failed");
    return pid;
}

int WaitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
    return -1;
}

Outcome RunProgram(const Invocation& call) {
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
    const pid_t pid = Spawn(dir.Work(), call.args, in, out, err, {call.fileSizeLimit, call.unprivileged});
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
};

void CheckRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const Outcome got = RunProgram(
            {row.args, row.typed, row.files, row.links, row.standardOutput, row.stdinFile, row.fullStandardError,
             row.fileSizeLimit, row.unprivileged});
        Files expected;
        for (const auto& [name, content] : row.files) {
            if (!name.ends_with('/')) expected[name] = content;
        }
        for (const auto& [name, content] : row.written) expected[name] = content;
        EXPECT_EQ(got.console, row.console);
        EXPECT_EQ(got.errors, row.errors);
        EXPECT_EQ(got.exitCode, row.exitCode);
        EXPECT_EQ(got.files, expected);
    }
}

const Files kProg{{"prog.inp", kSource}};

// Names and options from the command line ---------------------------------------

TEST(CommandLine, NamesAndOptions) {
    const std::string longName(100, 'p');
    const std::string hugeName(3000, 'p');
    CheckRows({
        {.id = "prog out: names as typed, lower-case default extensions",
         .args = {"prog", "out"},
         .files = kProg,
         .console = kStart + Chosen("prog.inp", "out.out") + kTranslated,
         .written = {{"out.out", kCalm}},
         .errors = Fault46("prog.inp")},
        {.id = "PROG OUT: upper-case names get upper-case extensions",
         .args = {"PROG", "OUT"},
         .files = {{"PROG.INP", kSource}},
         .console = kStart + Chosen("PROG.INP", "OUT.OUT") + kTranslated,
         .written = {{"OUT.OUT", kCalm}},
         .errors = Fault46("PROG.INP")},
        {.id = "Prog: one upper-case letter is enough",
         .args = {"Prog", "Out"},
         .files = {{"Prog.INP", kSource}},
         .console = kStart + Chosen("Prog.INP", "Out.OUT") + kTranslated,
         .written = {{"Out.OUT", kCalm}},
         .errors = Fault46("Prog.INP")},
        {.id = "names with extensions are used unchanged",
         .args = {"src.asm", "dst.cal"},
         .files = {{"src.asm", kSource}},
         .console = kStart + Chosen("src.asm", "dst.cal") + kTranslated,
         .written = {{"dst.cal", kCalm}},
         .errors = Fault46("src.asm")},
        {.id = "an input found in another case is shown as opened; the output is created as named",
         .args = {"PROG.ASM", "OUT.CAL"},
         .files = {{"prog.asm", kSource}},
         .console = kStart + Chosen("prog.asm", "OUT.CAL") + kTranslated,
         .written = {{"OUT.CAL", kCalm}},
         .errors = Fault46("prog.asm")},
        {.id = "the exact name wins over a match ignoring case",
         .args = {"prog", "out"},
         .files = {{"PROG.INP", "NOP\r\n"}, {"prog.inp", kSource}},
         .console = kStart + Chosen("prog.inp", "out.out") + kTranslated,
         .written = {{"out.out", kCalm}},
         .errors = Fault46("prog.inp")},
        {.id = "of several matches ignoring case the first in byte order is taken",
         .args = {"prog.inp", "out"},
         .files = {{"prog.INP", "NOP\r\n"}, {"Prog.inp", kSource}},
         .console = kStart + Chosen("Prog.inp", "out.out") + kTranslated,
         .written = {{"out.out", kCalm}},
         .errors = Fault46("Prog.inp")},
        {.id = "directory components of the input are matched ignoring case",
         .args = {"sub/prog", "Sub/out"},
         .files = {{"Sub/prog.inp", kSource}},
         .console = kStart + Chosen("Sub/prog.inp", "Sub/out.out") + kTranslated,
         .written = {{"Sub/out.out", kCalm}},
         .errors = Fault46("Sub/prog.inp")},
        {.id = "the output is never a match ignoring case in place of the name given",
         .args = {"prog", "out"},
         .files = {{"prog.inp", kSource}, {"OUT.OUT", "old"}},
         .console = kStart + Chosen("prog.inp", "out.out") + kTranslated,
         .written = {{"out.out", kCalm}},
         .errors = Fault46("prog.inp")},
        {.id = "./ does not stop the default extension",
         .args = {"./prog", "./out"},
         .files = kProg,
         .console = kStart + Chosen("./prog.inp", "./out.out") + kTranslated,
         .written = {{"out.out", kCalm}},
         .errors = Fault46("./prog.inp")},
        {.id = "a dot in a directory name does not stop it either",
         .args = {"v1.2/prog", "v1.2/out"},
         .files = {{"v1.2/prog.inp", kSource}},
         .console = kStart + Chosen("v1.2/prog.inp", "v1.2/out.out") + kTranslated,
         .written = {{"v1.2/out.out", kCalm}},
         .errors = Fault46("v1.2/prog.inp")},
        {.id = "a device is used as it is",
         .args = {"prog", "/dev/null"},
         .files = kProg,
         .console = kStart + Chosen("prog.inp", "/dev/null") + kTranslated,
         .errors = Fault46("prog.inp")},
        {.id = "/d and /n inside a path belong to the name",
         .args = {"sub/dx/prog", "sub/nx/out"},
         .files = {{"sub/dx/prog.inp", kSource}, {"sub/nx/", ""}},
         .console = kStart + Chosen("sub/dx/prog.inp", "sub/nx/out.out") + kTranslated,
         .written = {{"sub/nx/out.out", kCalm}},
         .errors = Fault46("sub/dx/prog.inp")},
        {.id = "/n after the names",
         .args = {"prog", "out", "/n"},
         .files = kProg,
         .console = kStart + Chosen("prog.inp", "out.out") + kTranslated,
         .written = {{"out.out", kCalmNoSize}},
         .errors = Fault46("prog.inp")},
        {.id = "/D echoes the input lines",
         .args = {"prog", "out", "/D"},
         .files = kProg,
         .console = kStart + Chosen("prog.inp", "out.out") + kEcho + kTranslated,
         .written = {{"out.out", kCalm}},
         .errors = Fault46("prog.inp")},
        {.id = "options before and between the names, in either case",
         .args = {"/N", "prog", "/d", "out"},
         .files = kProg,
         .console = kStart + Chosen("prog.inp", "out.out") + kEcho + kTranslated,
         .written = {{"out.out", kCalmNoSize}},
         .errors = Fault46("prog.inp")},
        {.id = "--echo and --no-data-size are /D and /N",
         .args = {"--no-data-size", "prog", "--echo", "out"},
         .files = kProg,
         .console = kStart + Chosen("prog.inp", "out.out") + kEcho + kTranslated,
         .written = {{"out.out", kCalmNoSize}},
         .errors = Fault46("prog.inp")},
        {.id = "after --, a name beginning with -",
         .args = {"--", "-prog", "-out"},
         .files = {{"-prog.inp", kSource}},
         .console = kStart + Chosen("-prog.inp", "-out.out") + kTranslated,
         .written = {{"-out.out", kCalm}},
         .errors = Fault46("-prog.inp")},
        {.id = "bytes above 127 and blanks are kept",
         .args = {"pr\xc3\xb8g 1", "OUT\xc3\xa9 1"},
         .files = {{"pr\xc3\xb8g 1.inp", kSource}},
         .console = kStart + Chosen("pr\xc3\xb8g 1.inp", "OUT\xc3\xa9 1.OUT") + kTranslated,
         .written = {{"OUT\xc3\xa9 1.OUT", kCalm}},
         .errors = Fault46("pr\xc3\xb8g 1.inp")},
        {.id = "empty arguments are ignored",
         .args = {"", "prog", "", "out", ""},
         .files = kProg,
         .console = kStart + Chosen("prog.inp", "out.out") + kTranslated,
         .written = {{"out.out", kCalm}},
         .errors = Fault46("prog.inp")},
        {.id = "names are not cut to 80 characters",
         .args = {longName, std::string(100, 'q')},
         .files = {{longName + ".inp", kSource}},
         .console = kStart + Chosen(longName + ".inp", std::string(100, 'q') + ".out") + kTranslated,
         .written = {{std::string(100, 'q') + ".out", kCalm}},
         .errors = Fault46(longName + ".inp")},
        {.id = "a name of thousands of characters is tried as it is",
         .args = {hugeName, "out"},
         .files = kProg,
         .console = kStart + "Cannot open " + hugeName + ".inp\n" + kAskInput + "\n",
         .exitCode = 1},
        {.id = "an output name of thousands of characters too",
         .args = {"prog", hugeName},
         .files = kProg,
         .console = kStart + "Cannot create " + hugeName + ".out\n" + kAskOutput + "\n",
         .exitCode = 1},
    });
}

TEST(CommandLine, UsageErrors) {
    const std::string hint = "Try 'zibrotan --help' for more information.\n";
    CheckRows({
        {.id = "three names",
         .args = {"a.asm", "b.cal", "c.cal"},
         .files = {{"a.asm", kSource}},
         .exitCode = 2,
         .errors = "zibrotan: too many names: 'c.cal' (give an input and an output at most)\n" + hint},
        {.id = "an unknown long option",
         .args = {"prog", "out", "--data-size"},
         .files = kProg,
         .exitCode = 2,
         .errors = "zibrotan: unrecognized option '--data-size'\n" + hint},
        {.id = "an unknown short option, even before --help",
         .args = {"-x", "--help"},
         .exitCode = 2,
         .errors = "zibrotan: unrecognized option '-x'\n" + hint},
        {.id = "--version",
         .args = {"--version", "prog", "out"},
         .files = kProg,
         .console = "zibrotan " ZIBROTAN_VERSION "\n"},
    });
}

TEST(CommandLine, Help) {
    for (const char* option : {"-h", "--help"}) {
        SCOPED_TRACE(option);
        const Outcome got = RunProgram({.args = {"prog", option, "out"}, .files = kProg});
        EXPECT_EQ(got.exitCode, 0);
        EXPECT_EQ(got.errors, "");
        EXPECT_EQ(got.files, kProg);  // nothing opened or created
        EXPECT_TRUE(got.console.starts_with("Usage: zibrotan [OPTION]... [INPUT [OUTPUT]]\n")) << got.console;
        for (const char* part : {"/D, --echo", "/N, --no-data-size", "-w, --no-warnings", "--strict", "-h, --help",
                                 "--version", "standard input", "standard output", "NO_COLOR", "Exit codes:",
                                 "  3      --strict", "zibrotan prog.asm prog.cal"}) {
            EXPECT_NE(got.console.find(part), std::string::npos) << part;
        }
    }
}

// "-" for the standard streams ---------------------------------------------------

TEST(CommandLine, StandardStreams) {
    const std::string consoleOf = kStart + Chosen("-", "-");
    CheckRows({
        {.id = "- alone is a filter; the console goes to standard error",
         .args = {"-"},
         .typed = kSource,
         .console = kCalm,
         .errors = consoleOf + Fault46("-") + kTranslated},
        {.id = "- out.cal reads standard input",
         .args = {"-", "out.cal"},
         .typed = kSource,
         .console = kStart + Chosen("-", "out.cal") + kTranslated,
         .written = {{"out.cal", kCalm}},
         .errors = Fault46("-")},
        {.id = "prog.asm - writes standard output",
         .args = {"prog.asm", "-", "/D"},
         .files = {{"prog.asm", kSource}},
         .console = kCalm,
         .errors = kStart + Chosen("prog.asm", "-") + kEcho + Fault46("prog.asm") + kTranslated},
        {.id = "/dev/stdout is standard output too",
         .args = {"prog.asm", "/dev/stdout"},
         .files = {{"prog.asm", kSource}},
         .console = kCalm,
         .errors = kStart + Chosen("prog.asm", "/dev/stdout") + Fault46("prog.asm") + kTranslated},
        {.id = "source on standard input, an output that cannot be created: no answer is read",
         .args = {"-", "nodir/out"},
         .typed = "out\n",
         .console = kStart + "Cannot create nodir/out.out\n",
         .exitCode = 1},
        {.id = "source on standard input, the output is the input itself",
         .args = {"-", "prog.asm"},
         .files = {{"prog.asm", kSource}},
         .console = kStart + "Cannot create prog.asm\n",
         .exitCode = 1,
         .stdinFile = "prog.asm"},
    });
}

// Diagnostics, warnings and --strict ----------------------------------------------

const std::string kExample = ReadFile(fs::path(ZIBROTAN_EXAMPLES_DIR) / "thermostat.asm");
const std::string kExampleCalm = ReadFile(fs::path(ZIBROTAN_EXAMPLES_DIR) / "thermostat.cal");
const std::string kExampleErrors =
    "prog.asm:390:8: error: end of statement expected [46]\n"   // LAI with two operands
    "prog.asm:392:11: error: comma expected [42]\n"             // ANP without its comma
    "prog.asm:394:16: error: end of statement expected [46]\n"  // a data list: the quote after a string
    "prog.asm:396:9: error: end of statement expected [46]\n"   // EQU after a word left as written
    "prog.asm:398:8: error: quote at the end of the line [2]\n";
const std::string kExampleWarning = "prog.asm:396:4: warning: 'SIZE' is not a uPD7508 mnemonic; left as written\n";

TEST(CommandLine, DiagnosticsAndExitCodes) {
    const Files example{{"prog.asm", kExample}};
    const std::string withWarning =
        kExampleErrors.substr(0, kExampleErrors.find("prog.asm:396:9")) + kExampleWarning +
        kExampleErrors.substr(kExampleErrors.find("prog.asm:396:9"));
    struct Case {
        const char* id;
        std::vector<std::string> args;
        Files files;
        std::string errors;
        int exitCode;
    };
    const Case cases[] = {
        {"every fault with line and column in the source, and the word left as written",
         {"prog.asm", "out.cal"}, example, withWarning, 0},
        {"-w drops the warning, not the errors", {"-w", "prog.asm", "out.cal"}, example, kExampleErrors, 0},
        {"--no-warnings", {"prog.asm", "out.cal", "--no-warnings"}, example, kExampleErrors, 0},
        {"--strict with faulty lines: exit code 3 after the whole output", {"--strict", "prog.asm", "out.cal"},
         example, withWarning, 3},
        {"--strict without a fault", {"--strict", "prog.asm", "out.cal"}, {{"prog.asm", "  NOP\r\n"}}, "", 0},
        {"a word left as written alone does not make --strict fail",
         {"--strict", "prog.asm", "out.cal"}, {{"prog.asm", "  cpu\r\n"}},
         "prog.asm:1:3: warning: 'cpu' is not a uPD7508 mnemonic; left as written\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const Outcome got = RunProgram({.args = c.args, .files = c.files});
        EXPECT_EQ(got.errors, c.errors);
        EXPECT_EQ(got.exitCode, c.exitCode);
        ASSERT_EQ(got.files.count("out.cal"), 1u);
        if (c.files.at("prog.asm") == kExample) {
            EXPECT_EQ(got.files.at("out.cal"), kExampleCalm);
            EXPECT_TRUE(got.console.ends_with("Source lines / errors: 400 / 5\n"));
        }
    }
}

// A diagnostic copies no byte of the source but an identifier's.
TEST(CommandLine, DiagnosticsCopyNoControlBytes) {
    const Outcome got = RunProgram(
        {.args = {"prog.asm", "out.cal"}, .files = {{"prog.asm", "  zz\x1b[31m y\r\n\x1b]0;t\x07 RT\r\n"}}});
    EXPECT_EQ(got.errors,
              "prog.asm:1:3: warning: 'zz' is not a uPD7508 mnemonic; left as written\n"
              "prog.asm:1:5: error: end of statement expected [46]\n"
              "prog.asm:2:1: error: end of statement expected [46]\n");
}

// Colour only on a terminal, and not under NO_COLOR.
std::string ErrorsOnTerminal(bool noColor) {
    TempDir dir;
    WriteFile(dir.Work() / "prog.asm", "  RT X\r\n  cpu\r\n");
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no pty");
    const std::string slavePath = ::ptsname(master);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int slave = ::open(slavePath.c_str(), O_RDWR);
        const int out = ::open("/dev/null", O_WRONLY);
        if (slave < 0 || out < 0 || ::dup2(out, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(slave, 2) < 0 ||
            ::chdir(dir.Work().c_str()) != 0) {
            _exit(126);
        }
        if (noColor) {
            ::setenv("NO_COLOR", "1", 1);
        } else {
            ::unsetenv("NO_COLOR");
        }
        ::execl(ZIBROTAN_EXE, ZIBROTAN_EXE, "prog.asm", "out.cal", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string shown;
    for (;;) {
        char chunk[4096];
        const ssize_t got = ::read(master, chunk, sizeof chunk);
        if (got <= 0) break;  // EIO once the program has closed the terminal
        shown.append(chunk, static_cast<size_t>(got));
    }
    ::close(master);
    EXPECT_EQ(WaitForExit(pid), 0);
    return shown;
}

TEST(CommandLine, ColourOnlyOnATerminal) {
    // The terminal turns each line end into CR LF.
    EXPECT_EQ(ErrorsOnTerminal(false),
              "\033[1mprog.asm:1:6:\033[0m \033[1;31merror:\033[0m end of statement expected [46]\r\n"
              "\033[1mprog.asm:2:3:\033[0m \033[1;35mwarning:\033[0m 'cpu' is not a uPD7508 mnemonic; left as "
              "written\r\n");
    EXPECT_EQ(ErrorsOnTerminal(true),
              "prog.asm:1:6: error: end of statement expected [46]\r\n"
              "prog.asm:2:3: warning: 'cpu' is not a uPD7508 mnemonic; left as written\r\n");
}

// What make expects of a translator, with the rule the manual gives: the
// target appears under its own name, so the next make finds it up to date;
// with --strict a faulty source fails every make, not only the first.
TEST(CommandLine, MakeRule) {
    TempDir dir;
    WriteFile(dir.Work() / "prog.asm", kSource);
    WriteFile(dir.Work() / "Makefile",
              std::string(".DELETE_ON_ERROR:\n%.cal: %.asm\n\t") + ZIBROTAN_EXE + " --strict $< $@ > /dev/null\n");
    const std::string make = "make -C " + dir.Work().string() + " prog.cal 2>&1";
    auto run = [](const std::string& command, bool succeeds) {
        std::string text;
        FILE* pipe = ::popen(command.c_str(), "r");
        char chunk[4096];
        while (size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) text.append(chunk, got);
        EXPECT_EQ(::pclose(pipe) == 0, succeeds) << text;
        return text;
    };
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const std::string faulty = run(make, false);
        EXPECT_NE(faulty.find(ZIBROTAN_EXE " --strict prog.asm prog.cal"), std::string::npos) << faulty;
        EXPECT_FALSE(fs::exists(dir.Work() / "prog.cal"));
    }
    WriteFile(dir.Work() / "prog.asm", "LOOP: LAI 0FH ; init\r\n");
    run(make, true);
    EXPECT_EQ(ReadFile(dir.Work() / "prog.cal"), Header(true) + "LOOP: MOVE.4 #16'F,A ; init\r\n");
    const std::string again = run(make, true);
    EXPECT_NE(again.find("'prog.cal' is up to date"), std::string::npos) << again;
}

// The prompts: names typed, refused, given up -----------------------------------

TEST(CommandLine, Prompts) {
    CheckRows({
        {.id = "no arguments: both names asked, typed names used as typed",
         .typed = "Prog\nOut.Cal\n",
         .files = kProg,
         .console = kStart + kAskInput + kAskOutput + Chosen("prog.inp", "Out.Cal") + kTranslated,
         .written = {{"Out.Cal", kCalm}},
         .errors = Fault46("prog.inp")},
        {.id = "a typed name that exists exactly wins over a match ignoring case",
         .typed = "prog\nout\n",
         .files = {{"PROG.INP", "NOP\r\n"}, {"prog.inp", kSource}},
         .console = kStart + kAskInput + kAskOutput + Chosen("prog.inp", "out.out") + kTranslated,
         .written = {{"out.out", kCalm}},
         .errors = Fault46("prog.inp")},
        {.id = "one argument: the output name is asked",
         .args = {"prog"},
         .typed = "out\n",
         .files = kProg,
         .console = kStart + kAskOutput + Chosen("prog.inp", "out.out") + kTranslated,
         .written = {{"out.out", kCalm}},
         .errors = Fault46("prog.inp")},
        {.id = "only options: both names asked",
         .args = {"/n"},
         .typed = "prog\nout\n",
         .files = kProg,
         .console = kStart + kAskInput + kAskOutput + Chosen("prog.inp", "out.out") + kTranslated,
         .written = {{"out.out", kCalmNoSize}},
         .errors = Fault46("prog.inp")},
        {.id = "a CR before the typed line end is not part of the name",
         .typed = "prog\r\nout\r\n",
         .files = kProg,
         .console = kStart + kAskInput + kAskOutput + Chosen("prog.inp", "out.out") + kTranslated,
         .written = {{"out.out", kCalm}},
         .errors = Fault46("prog.inp")},
        {.id = "Cannot open, then a typed name",
         .args = {"missing", "out"},
         .typed = "prog\n",
         .files = kProg,
         .console = kStart + "Cannot open missing.inp\n" + kAskInput + Chosen("prog.inp", "out.out") + kTranslated,
         .written = {{"out.out", kCalm}},
         .errors = Fault46("prog.inp")},
        {.id = "a directory as input cannot be opened",
         .args = {"data.d", "out"},
         .typed = "prog\n",
         .files = {{"prog.inp", kSource}, {"data.d/", ""}},
         .console = kStart + "Cannot open data.d\n" + kAskInput + Chosen("prog.inp", "out.out") + kTranslated,
         .written = {{"out.out", kCalm}},
         .errors = Fault46("prog.inp")},
        {.id = "Cannot create in a missing directory, then a typed name",
         .args = {"prog", "nodir/out"},
         .typed = "out\n",
         .files = kProg,
         .console = kStart + "Cannot create nodir/out.out\n" + kAskOutput + Chosen("prog.inp", "out.out") + kTranslated,
         .written = {{"out.out", kCalm}},
         .errors = Fault46("prog.inp")},
        {.id = "the output may not be the input",
         .args = {"prog.inp", "prog.inp"},
         .typed = "\n",
         .files = kProg,
         .console = kStart + "Cannot create prog.inp\n" + kAskOutput},
        {.id = "the output may not be the input under another path",
         .args = {"prog"},
         .typed = "./prog.inp\nout\n",
         .files = kProg,
         .console = kStart + kAskOutput + "Cannot create ./prog.inp\n" + kAskOutput + Chosen("prog.inp", "out.out") +
                    kTranslated,
         .written = {{"out.out", kCalm}},
         .errors = Fault46("prog.inp")},
        {.id = "empty answer at the input prompt", .typed = "\n", .files = kProg, .console = kStart + kAskInput},
        {.id = "empty answer at the output prompt",
         .args = {"prog"},
         .typed = "\nout\n",
         .files = kProg,
         .console = kStart + kAskOutput},
        {.id = "a typed CR LF alone is an empty answer",
         .typed = "\r\n",
         .files = kProg,
         .console = kStart + kAskInput},
        {.id = "end of standard input at the input prompt",
         .files = kProg,
         .console = kStart + kAskInput + "\n",
         .exitCode = 1},
        {.id = "end of standard input at the output prompt",
         .args = {"prog"},
         .files = kProg,
         .console = kStart + kAskOutput + "\n",
         .exitCode = 1},
        {.id = "end of standard input after a failed name",
         .args = {"missing"},
         .files = kProg,
         .console = kStart + "Cannot open missing.inp\n" + kAskInput + "\n",
         .exitCode = 1},
        {.id = "a last typed line without line end is a name",
         .typed = "prog",
         .files = kProg,
         .console = kStart + kAskInput + kAskOutput + "\n",
         .exitCode = 1},
    });
}

// Reading the source, progress and summary -------------------------------------

TEST(CommandLine, TranslationConsole) {
    std::string twoHundred = Repeated("NOP\r\n", 149) + "  RT X\r\n" + Repeated("NOP\r\n", 50);
    CheckRows({
        {.id = "CR, CR LF and lone LF end lines; Ctrl-Z ends the input; output lines end in CR LF",
         .args = {"prog", "out"},
         .files = {{"prog.inp", "NOP\rLOOP:\nL:NOP\r\n\n  RT X\x1a  RT Y\r\n"}},
         .console = kStart + Chosen("prog.inp", "out.out") + kFaultReport + "\n" + Summary(5, 1),
         .written = {{"out.out", Header(true) + "NOP\r\nLOOP:\r\nL:NOP\r\n\r\n  RET X\r\n      ^ 46\r\n"}},
         .errors = Fault46("prog.inp", 5)},
        {.id = "an empty source gives the header lines only",
         .args = {"prog", "out"},
         .files = {{"prog.inp", ""}},
         .console = kStart + Chosen("prog.inp", "out.out") + "\n" + Summary(0, 0),
         .written = {{"out.out", Header(true)}}},
        {.id = "the summary ends a pending line of stars",
         .args = {"prog", "out"},
         .files = {{"prog.inp", Repeated("NOP\r\n", 100)}},
         .console = kStart + Chosen("prog.inp", "out.out") + "*\n" + Summary(100, 0),
         .written = {{"out.out", Header(true) + Repeated("NOP\r\n", 100)}}},
        {.id = "a fault report ends the line of stars",
         .args = {"prog", "out"},
         .files = {{"prog.inp", twoHundred}},
         .console = kStart + Chosen("prog.inp", "out.out") + "*\n" + kFaultReport + "*\n" + Summary(200, 1),
         .written = {{"out.out", Header(true) + Repeated("NOP\r\n", 149) + "  RET X\r\n      ^ 46\r\n" +
                                     Repeated("NOP\r\n", 50)}},
         .errors = Fault46("prog.inp", 150)},
        {.id = "/D echoes every line and shows no stars",
         .args = {"prog", "out", "/d"},
         .files = {{"prog.inp", Repeated("NOP\r\n", 100)}},
         .console = kStart + Chosen("prog.inp", "out.out") + Repeated("NOP\n", 100) + "\n" + Summary(100, 0),
         .written = {{"out.out", Header(true) + Repeated("NOP\r\n", 100)}}},
    });
}

TEST(CommandLine, CountsDoNotWrap) {
    // More faulty lines than a 16-bit signed counter holds, more lines than an
    // unsigned one does. Under /D there are no stars, so the transcript is
    // simply the echo with a fault report after each "$".
    constexpr int kFaulty = 40000;
    constexpr int kPlain = 30000;
    const std::string source = Repeated("$\n", kFaulty) + Repeated("NOP\n", kPlain);
    std::string faults;
    for (int line = 1; line <= kFaulty; ++line) faults += Fault46("prog.inp", line, 1);
    CheckRows({
        {.id = "70000 lines, 40000 of them faulty",
         .args = {"prog", "out", "/D"},
         .files = {{"prog.inp", source}},
         .console = kStart + Chosen("prog.inp", "out.out") + Repeated("$\n$\n^ 46\n", kFaulty) +
                    Repeated("NOP\n", kPlain) + "\n" + Summary(kFaulty + kPlain, kFaulty),
         .written = {{"out.out", Header(true) + Repeated("$\r\n^ 46\r\n", kFaulty) + Repeated("NOP\r\n", kPlain)}},
         .errors = faults},
    });
}

// Failures of the output and of the console --------------------------------------

TEST(CommandLine, RunTimeErrors) {
    const Files toFullDisk{{"full.out", "/dev/full"}};
    CheckRows({
        {.id = "the final write of the output fails at closing",
         .args = {"prog", "full.out"},
         .files = kProg,
         .console = kStart + Chosen("prog.inp", "full.out") + kTranslated + "Cannot close output\n",
         .exitCode = 101,
         .errors = Fault46("prog.inp"),
         .links = toFullDisk},
        {.id = "standard output is a pipe whose reader has gone",
         .typed = "prog\nout\n",
         .files = kProg,
         .exitCode = 32,
         .errors = "Runtime error 032 at WriteConsole.\n",
         .standardOutput = StandardOutput::ClosedPipe},
        {.id = "standard output is on a full disk",
         .typed = "prog\nout\n",
         .files = kProg,
         .exitCode = 101,
         .errors = "Runtime error 101 at WriteConsole.\n",
         .standardOutput = StandardOutput::FullDisk},
        // A diagnostic is written as its fault is found: a failure to write
        // it stops the run there, like any other failed write.
        {.id = "standard error is on a full disk",
         .args = {"prog", "out.cal"},
         .files = kProg,
         .console = kStart + Chosen("prog.inp", "out.cal") + "Runtime error 101 at WriteDiagnostics.\n",
         .exitCode = 101,
         .fullStandardError = true},
        {.id = "standard error is on a full disk and nothing is written to it",
         .args = {"prog", "out.cal"},
         .files = {{"prog.inp", "LOOP: LAI 0FH ; init\r\n"}},
         .console = kStart + Chosen("prog.inp", "out.cal") + "\n" + Summary(1, 0),
         .written = {{"out.cal", Header(true) + "LOOP: MOVE.4 #16'F,A ; init\r\n"}},
         .fullStandardError = true},
    });
}

TEST(CommandLine, OutputLargerThanItsBufferOnFullDisk) {
    // 1000 lines of 256 bytes each: the output buffer fills up long before
    // the end, so the failure comes from a write during the translation.
    const std::string line = "; " + std::string(252, 'x');
    const Outcome got = RunProgram({.args = {"prog", "full.out", "/d"},
                                    .files = {{"prog.inp", Repeated(line + "\r\n", 1000)}},
                                    .links = {{"full.out", "/dev/full"}}});
    const std::string head = kStart + Chosen("prog.inp", "full.out");
    const std::string report = "Runtime error 101 at WriteOutput.\n";
    const std::string allEchoes = Repeated(line + "\n", 1000);

    EXPECT_EQ(got.exitCode, 101);
    EXPECT_EQ(got.errors, "");
    ASSERT_TRUE(got.console.starts_with(head)) << got.console.substr(0, head.size());
    ASSERT_TRUE(got.console.ends_with(report))
        << got.console.substr(got.console.size() - std::min<size_t>(200, got.console.size()));
    // Between them only the echo of the lines read before the failure: no
    // summary and no close message.
    const std::string echoes = got.console.substr(head.size(), got.console.size() - head.size() - report.size());
    EXPECT_FALSE(echoes.empty());
    EXPECT_LT(echoes.size(), allEchoes.size());
    EXPECT_TRUE(allEchoes.starts_with(echoes)) << echoes.substr(echoes.size() - std::min<size_t>(200, echoes.size()));
}

TEST(CommandLine, RuntimeReportAfterProgressStarsBeginsItsOwnLine) {
    // Without /D the stars stand on the console when the write fails; the
    // report must not run on behind them.
    const std::string line = "; " + std::string(252, 'x');
    const Outcome got = RunProgram({.args = {"prog", "full.out"},
                                    .files = {{"prog.inp", Repeated(line + "\r\n", 1000)}},
                                    .links = {{"full.out", "/dev/full"}}});
    const std::string head = kStart + Chosen("prog.inp", "full.out");
    EXPECT_EQ(got.exitCode, 101);
    ASSERT_TRUE(got.console.starts_with(head));
    const std::string tail = got.console.substr(head.size());
    const size_t stars = tail.find_first_not_of('*');
    EXPECT_GT(stars, 0u);
    EXPECT_EQ(tail.substr(stars), "\nRuntime error 101 at WriteOutput.\n");
}

// Prompts and stars appear at once ----------------------------------------------

// The program with its standard input and output on pipes, to watch the
// console while the run goes on.
class LiveRun {
public:
    LiveRun(const fs::path& dir, const std::vector<std::string>& args) {
        std::signal(SIGPIPE, SIG_IGN);
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        const int err = OpenOrFail("/dev/null", O_WRONLY);
        pid_ = Spawn(dir, args, in[0], out[1], err);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err);
        typing_ = in[1];
        reading_ = out[0];
    }
    ~LiveRun() {
        if (typing_ >= 0) ::close(typing_);
        ::close(reading_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            WaitForExit(pid_);
        }
    }
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;

    // Waits until the console shows as much as expected (or the program ends
    // its output, or 10 seconds pass), then returns all shown so far.
    std::string ShownWhenAsLongAs(const std::string& expected) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (shown_.size() < expected.size()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd ready{reading_, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
            char chunk[4096];
            const ssize_t got = ::read(reading_, chunk, sizeof chunk);
            if (got <= 0) break;
            shown_.append(chunk, static_cast<size_t>(got));
        }
        return shown_;
    }

    void Signal(int number) { ::kill(pid_, number); }

    void Type(const std::string& text) { ASSERT_EQ(::write(typing_, text.data(), text.size()), ssize_t(text.size())); }

    int Finish() {
        ::close(typing_);
        typing_ = -1;
        const int code = WaitForExit(pid_);
        pid_ = -1;
        return code;
    }

private:
    pid_t pid_ = -1;
    int typing_ = -1;
    int reading_ = -1;
    std::string shown_;
};

// Opens the writing end of a FIFO once the program has opened it for reading.
int OpenFifoForWriting(const fs::path& fifo) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, 0);
            return fd;
        }
        if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) return -1;
        ::usleep(10000);
    }
}

TEST(CommandLine, PromptsAndStarsAppearAtOnce) {
    // The source is a FIFO fed by the test, so the program waits for more
    // input right after the hundredth line: the star must be out by then.
    TempDir dir;
    const fs::path fifo = dir.Work() / "prog.inp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    LiveRun run(dir.Work(), {});

    std::string expected = kStart + kAskInput;
    ASSERT_EQ(run.ShownWhenAsLongAs(expected), expected);
    run.Type("prog\n");
    const int source = OpenFifoForWriting(fifo);
    ASSERT_GE(source, 0);
    expected += kAskOutput;
    ASSERT_EQ(run.ShownWhenAsLongAs(expected), expected);
    run.Type("out\n");

    const std::string hundred = Repeated("NOP\r\n", 100);
    ASSERT_EQ(::write(source, hundred.data(), hundred.size()), ssize_t(hundred.size()));
    expected += Chosen("prog.inp", "out.out") + "*";
    ASSERT_EQ(run.ShownWhenAsLongAs(expected), expected);
    // Two more stars from one read, right after the first: a console that
    // holds stars back for a moment must still show them before it waits.
    const std::string twoHundred = hundred + hundred;
    ASSERT_EQ(::write(source, twoHundred.data(), twoHundred.size()), ssize_t(twoHundred.size()));
    expected += "**";
    ASSERT_EQ(run.ShownWhenAsLongAs(expected), expected);

    ASSERT_EQ(::write(source, "  RT X\r\n", 8), 8);
    ::close(source);
    expected += "\n" + kFaultReport + "\n" + Summary(301, 1);
    EXPECT_EQ(run.ShownWhenAsLongAs(expected + "(and nothing more)"), expected);
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_EQ(ReadFile(dir.Work() / "out.out"),
              Header(true) + hundred + twoHundred + "  RET X\r\n      ^ 46\r\n");
}

// The review page -----------------------------------------------------------------

// The rows of a page in order: the ids of its <tr id="L..."> elements.
std::vector<std::string> PageRows(const std::string& page) {
    std::vector<std::string> rows;
    for (size_t at = page.find("<tr id=\""); at != std::string::npos; at = page.find("<tr id=\"", at + 1)) {
        rows.push_back(page.substr(at + 8, page.find('"', at + 8) - at - 8));
    }
    return rows;
}

TEST(CommandLine, ReportBesideAnUnchangedOutput) {
    // 3000 lines: the rows outgrow their buffer and go on in a scratch file
    // beside the page, which must not stay behind.
    const std::string source = Repeated("\tLAI\t0FH\t; load\r\n", 2999) + "  RT X\r\n";
    const Files files{{"prog.inp", source}, {"pages/", ""}};
    const Outcome plain = RunProgram({.args = {"prog", "out"}, .files = files});
    for (const std::vector<std::string>& option :
         {std::vector<std::string>{"--report", "pages/prog.html"}, {"--report=pages/prog.html"}}) {
        SCOPED_TRACE(option[0]);
        std::vector<std::string> args = option;
        args.insert(args.end(), {"prog", "out"});
        const Outcome got = RunProgram({.args = args, .files = files});
        EXPECT_EQ(got.console, plain.console);
        EXPECT_EQ(got.errors, plain.errors);
        EXPECT_EQ(got.exitCode, 0);
        ASSERT_EQ(got.files.count("out.out"), 1u);
        EXPECT_EQ(got.files.at("out.out"), plain.files.at("out.out"));
        EXPECT_EQ(got.files.size(), 3u);  // the source, the output and the page, nothing else
        ASSERT_EQ(got.files.count("pages/prog.html"), 1u);
        const std::string& page = got.files.at("pages/prog.html");
        EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n")) << page.substr(0, 100);
        EXPECT_TRUE(page.ends_with("</html>\n"));
        const std::vector<std::string> rows = PageRows(page);
        ASSERT_EQ(rows.size(), 3000u);
        for (size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i], std::string("L").append(std::to_string(i + 1)));
        EXPECT_NE(page.find("<tr id=\"L3000\" class=\"f\">"), std::string::npos);
        EXPECT_NE(page.find("<td id=\"lines\">3000</td>"), std::string::npos);
        EXPECT_NE(page.find("<td class=\"mono\">prog.inp</td>"), std::string::npos);
    }
}

TEST(CommandLine, ReportInHelp) {
    const Outcome got = RunProgram({.args = {"--help"}});
    for (const char* part : {"      --report=FILE     also write FILE, an HTML page",
                             "  zibrotan --report prog.html prog.asm prog.cal\n"}) {
        EXPECT_NE(got.console.find(part), std::string::npos) << part;
    }
}

TEST(CommandLine, ReportThatCannotBeMade) {
    const std::string hint = "Try 'zibrotan --help' for more information.\n";
    CheckRows({
        {.id = "a page in a missing directory: nothing translated, no output",
         .args = {"--report", "nodir/prog.html", "prog", "out"},
         .files = kProg,
         .console = kStart,
         .exitCode = 1,
         .errors = "zibrotan: cannot create report 'nodir/prog.html': No such file or directory\n"},
        {.id = "the page may not be the source",
         .args = {"--report=prog.inp", "prog", "out"},
         .files = kProg,
         .console = kStart,
         .exitCode = 1,
         .errors = "zibrotan: cannot create report 'prog.inp': it is the input file\n"},
        {.id = "the output may not be the page",
         .args = {"--report", "out.out", "prog", "out"},
         .files = kProg,
         .console = kStart,
         .exitCode = 1,
         .errors = "zibrotan: cannot create report 'out.out': it is the output file\n"},
        {.id = "--report without a name",
         .args = {"prog", "out", "--report"},
         .files = kProg,
         .exitCode = 2,
         .errors = "zibrotan: option '--report' requires a file name\n" + hint},
        {.id = "--report= without a name",
         .args = {"--report=", "prog", "out"},
         .files = kProg,
         .exitCode = 2,
         .errors = "zibrotan: option '--report' requires a file name\n" + hint},
        {.id = "a page that cannot be written ends the run with the run-time error report",
         .args = {"--report", "full.html", "prog", "out"},
         .files = kProg,
         .console = kStart + Chosen("prog.inp", "out.out") + kTranslated + "Runtime error 101 at WriteReport.\n",
         .written = {{"out.out", kCalm}},
         .exitCode = 101,
         .errors = Fault46("prog.inp"),
         .links = {{"full.html", "/dev/full"}}},
    });
}

// Nothing lost: outputs and pages replace their names only when complete ---------

TEST(CommandLine, EarlierFilesSurviveARunThatStops) {
    const Files earlier{{"prog.inp", kSource}, {"keep.html", "earlier page"}, {"out.cal", "earlier output"}};
    CheckRows({
        {.id = "given up at the output prompt: the earlier page stays",
         .args = {"--report", "keep.html", "prog"},
         .typed = "\n",
         .files = earlier,
         .console = kStart + kAskOutput},
        {.id = "the output cannot be created: the earlier page stays",
         .args = {"--report", "keep.html", "-", "nodir/out.cal"},
         .files = earlier,
         .console = kStart + "Cannot create nodir/out.cal\n",
         .exitCode = 1,
         .stdinFile = "prog.inp"},
        {.id = "the page may not be standard output's file",
         .args = {"--report", "../stdout", "-"},
         .files = earlier,
         .exitCode = 1,
         .errors = kStart + "zibrotan: cannot create report '../stdout': it is the output file\n",
         .stdinFile = "prog.inp"},
        {.id = "the page may not be standard output",
         .args = {"--report", "/dev/stdout", "-"},
         .files = earlier,
         .exitCode = 1,
         .errors = kStart + "zibrotan: cannot create report '/dev/stdout': it is the output file\n",
         .stdinFile = "prog.inp"},
        {.id = "the page may not be the output named after it",
         .args = {"--report", "out.cal", "prog", "out.cal"},
         .files = earlier,
         .console = kStart,
         .exitCode = 1,
         .errors = "zibrotan: cannot create report 'out.cal': it is the output file\n"},
        {.id = "a symbolic link stays a link and the file it points to is replaced",
         .args = {"prog", "link.cal"},
         .files = {{"prog.inp", kSource}, {"real/target.cal", "earlier output"}},
         .console = kStart + Chosen("prog.inp", "link.cal") + kTranslated,
         .written = {{"real/target.cal", kCalm}},
         .errors = Fault46("prog.inp"),
         .links = {{"link.cal", "real/target.cal"}}},
    });
}


TEST(CommandLine, AWriteThatFailsPartWayLeavesTheEarlierFiles) {
    // The output and the page grow past a limit of 4096 bytes long before
    // their end; the signal such a write raises by default must not end the
    // run before it cleans up.
    const Files earlier{{"big.asm", Repeated("\tLAI\t0FH\t; load\r\n", 4000)},
                        {"keep.html", "earlier page"},
                        {"out.cal", "earlier output"}};
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"big.asm", "out.cal"}, {"--report", "keep.html", "big.asm", "out.cal"}}) {
        SCOPED_TRACE(args[0]);
        const Outcome got = RunProgram({.args = args, .files = earlier, .fileSizeLimit = 4096});
        EXPECT_EQ(got.exitCode, 101);
        // The page's rows or the output, whichever fills up first.
        EXPECT_TRUE(got.console.ends_with("Runtime error 101 at WriteOutput.\n") ||
                    got.console.ends_with("Runtime error 101 at WriteReport.\n"))
            << got.console;
        EXPECT_EQ(got.files, earlier);  // and no temporary beside them
    }
}

TEST(CommandLine, ReplacedFilesKeepTheirModeAndLinks) {
    TempDir dir;
    WriteFile(dir.Work() / "prog.inp", kSource);
    WriteFile(dir.Work() / "old.cal", "earlier output");
    fs::permissions(dir.Work() / "old.cal", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    WriteFile(dir.Work() / "real/page.html", "earlier page");
    fs::create_symlink("real/page.html", dir.Work() / "link.html");
    for (const char* output : {"old.cal", "new.cal"}) {
        const int null = OpenOrFail("/dev/null", O_RDWR);
        const int code = WaitForExit(Spawn(dir.Work(), {"--report", "link.html", "prog", output}, null, null, null));
        ::close(null);
        EXPECT_EQ(code, 0) << output;
    }
    EXPECT_EQ(ReadFile(dir.Work() / "old.cal"), kCalm);
    EXPECT_EQ(fs::status(dir.Work() / "old.cal").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(dir.Work() / "new.cal").permissions()), 0666 & ~mask);
    EXPECT_TRUE(fs::is_symlink(dir.Work() / "link.html"));
    EXPECT_TRUE(ReadFile(dir.Work() / "real/page.html").starts_with("<!DOCTYPE html>"));
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir.Work())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link.html", "new.cal", "old.cal", "page.html", "prog.inp", "real"}));
}

TEST(CommandLine, ADeviceAsThePageIsNeverRemoved) {
    TempDir dir;
    WriteFile(dir.Work() / "prog.inp", kSource);
    // A device node of our own where we may make one, else a link to one.
    const fs::path device = dir.Work() / "null";
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) fs::create_symlink("/dev/null", device);
    for (const std::string& typed : {std::string("\n"), std::string("out\n")}) {
        SCOPED_TRACE(typed);
        WriteFile(dir.Root() / "typed", typed);
        const int in = OpenOrFail((dir.Root() / "typed").c_str(), O_RDONLY);
        const int null = OpenOrFail("/dev/null", O_WRONLY);
        EXPECT_EQ(WaitForExit(Spawn(dir.Work(), {"--report", "./null", "prog"}, in, null, null)), 0);
        ::close(in);
        ::close(null);
        EXPECT_TRUE(fs::is_character_file(device));
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(CommandLine, AReadOnlyOutputIsRefusedAsBefore) {
    const Files files{{"prog.inp", kSource}, {"locked.cal", "earlier output"}};
    // Root may write anything: the program then runs as nobody.
    const Outcome got = RunProgram({.args = {"prog", "locked.cal"},
                                    .typed = "\n",
                                    .files = files,
                                    .unprivileged = true});
    EXPECT_EQ(got.console, kStart + "Cannot create locked.cal\n" + kAskOutput);
    EXPECT_EQ(got.exitCode, 0);
    EXPECT_EQ(got.files, files);
}

TEST(CommandLine, ASignalMidRunLeavesTheEarlierFiles) {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        TempDir dir;
        const Files earlier{{"out.cal", "earlier output"}, {"keep.html", "earlier page"}};
        dir.Populate(earlier, {});
        // The source comes from the test's pipe: the run waits for more of it.
        LiveRun run(dir.Work(), {"--report", "keep.html", "-", "out.cal"});
        run.Type(Repeated("\tLAI\t0FH\r\n", 500));
        const std::string chosen = kStart + Chosen("-", "out.cal");
        ASSERT_EQ(run.ShownWhenAsLongAs(chosen).substr(0, chosen.size()), chosen);
        run.Signal(signalNumber);
        EXPECT_EQ(run.Finish(), 1000 + signalNumber);
        EXPECT_EQ(dir.Listing(), earlier);  // and no temporary beside them
    }
}

}  // namespace
