// Runs the built program in a fresh temporary directory with given arguments,
// standard input and files, and compares the whole console transcript, the
// files afterwards (byte for byte) and the exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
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
pid_t Spawn(const fs::path& dir, const std::vector<std::string>& args, int in, int out, int err) {
    std::vector<std::string> words{ZIBROTAN_EXE};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string where = dir.string();

    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(where.c_str()) != 0) _exit(126);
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

    const int in = OpenOrFail((dir.Root() / "stdin").c_str(), O_RDONLY);
    const int err = OpenOrFail((dir.Root() / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC);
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
    const pid_t pid = Spawn(dir.Work(), call.args, in, out, err);
    ::close(in);
    ::close(out);
    ::close(err);

    Outcome outcome;
    outcome.exitCode = WaitForExit(pid);
    if (call.standardOutput == StandardOutput::File) outcome.console = ReadFile(dir.Root() / "stdout");
    outcome.errors = ReadFile(dir.Root() / "stderr");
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
};

void CheckRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const Outcome got = RunProgram({row.args, row.typed, row.files, row.links, row.standardOutput});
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
    CheckRows({
        {.id = "prog out: default extensions, names upper-cased and shown so",
         .args = {"prog", "out"},
         .files = kProg,
         .console = kStart + Chosen("PROG.INP", "OUT.OUT") + kTranslated,
         .written = {{"OUT.OUT", kCalm}}},
        {.id = "names with extensions are used unchanged but for upper case",
         .args = {"src.asm", "dst.cal"},
         .files = {{"SRC.ASM", kSource}},
         .console = kStart + Chosen("SRC.ASM", "DST.CAL") + kTranslated,
         .written = {{"DST.CAL", kCalm}}},
        {.id = "a lowercase file named in lower case",
         .args = {"prog.asm", "out.cal"},
         .files = {{"prog.asm", kSource}},
         .console = kStart + Chosen("PROG.ASM", "OUT.CAL") + kTranslated,
         .written = {{"OUT.CAL", kCalm}}},
        {.id = "a lowercase file named in upper case",
         .args = {"PROG.ASM", "OUT.CAL"},
         .files = {{"prog.asm", kSource}},
         .console = kStart + Chosen("PROG.ASM", "OUT.CAL") + kTranslated,
         .written = {{"OUT.CAL", kCalm}}},
        {.id = "the exact name wins over a match ignoring case",
         .args = {"prog", "out"},
         .files = {{"PROG.INP", kSource}, {"prog.inp", "NOP\r\n"}},
         .console = kStart + Chosen("PROG.INP", "OUT.OUT") + kTranslated,
         .written = {{"OUT.OUT", kCalm}}},
        {.id = "of several matches ignoring case the first in byte order is taken",
         .args = {"prog.inp", "out"},
         .files = {{"prog.INP", "NOP\r\n"}, {"Prog.inp", kSource}},
         .console = kStart + Chosen("PROG.INP", "OUT.OUT") + kTranslated,
         .written = {{"OUT.OUT", kCalm}}},
        {.id = "directory components are matched ignoring case, the output is created as named",
         .args = {"sub/prog", "sub/out"},
         .files = {{"Sub/prog.inp", kSource}},
         .console = kStart + Chosen("SUB/PROG.INP", "SUB/OUT.OUT") + kTranslated,
         .written = {{"Sub/OUT.OUT", kCalm}}},
        {.id = "an output matching an existing file ignoring case overwrites it",
         .args = {"prog", "out"},
         .files = {{"prog.inp", kSource}, {"out.out", "old"}},
         .console = kStart + Chosen("PROG.INP", "OUT.OUT") + kTranslated,
         .written = {{"out.out", kCalm}}},
        {.id = "a dot in a directory name: no extension is appended",
         .args = {"v1.0/prog", "v1.0/out"},
         .files = {{"v1.0/prog", kSource}},
         .console = kStart + Chosen("V1.0/PROG", "V1.0/OUT") + kTranslated,
         .written = {{"v1.0/OUT", kCalm}}},
        {.id = "/d and /n inside a path belong to the name",
         .args = {"sub/dx/prog", "sub/nx/out"},
         .files = {{"sub/dx/prog.inp", kSource}, {"sub/nx/", ""}},
         .console = kStart + Chosen("SUB/DX/PROG.INP", "SUB/NX/OUT.OUT") + kTranslated,
         .written = {{"sub/nx/OUT.OUT", kCalm}}},
        {.id = "/n after the names",
         .args = {"prog", "out", "/n"},
         .files = kProg,
         .console = kStart + Chosen("PROG.INP", "OUT.OUT") + kTranslated,
         .written = {{"OUT.OUT", kCalmNoSize}}},
        {.id = "/D echoes the input lines",
         .args = {"prog", "out", "/D"},
         .files = kProg,
         .console = kStart + Chosen("PROG.INP", "OUT.OUT") + kEcho + kTranslated,
         .written = {{"OUT.OUT", kCalm}}},
        {.id = "options before and between the names, in either case",
         .args = {"/N", "prog", "/d", "out"},
         .files = kProg,
         .console = kStart + Chosen("PROG.INP", "OUT.OUT") + kEcho + kTranslated,
         .written = {{"OUT.OUT", kCalmNoSize}}},
        {.id = "only a to z are upper-cased, bytes above 127 stay",
         .args = {"pr\xc3\xb8g", "out\xc3\xa9"},
         .files = {{"pr\xc3\xb8g.inp", kSource}},
         .console = kStart + Chosen("PR\xc3\xb8G.INP", "OUT\xc3\xa9.OUT") + kTranslated,
         .written = {{"OUT\xc3\xa9.OUT", kCalm}}},
        {.id = "a b c: the rest joined by one blank is the output name",
         .args = {"a", "b", "c"},
         .files = {{"a.inp", kSource}},
         .console = kStart + Chosen("A.INP", "B C.OUT") + kTranslated,
         .written = {{"B C.OUT", kCalm}}},
        {.id = "empty arguments are ignored",
         .args = {"", "prog", "", "out", ""},
         .files = kProg,
         .console = kStart + Chosen("PROG.INP", "OUT.OUT") + kTranslated,
         .written = {{"OUT.OUT", kCalm}}},
        {.id = "names are not cut to 80 characters",
         .args = {longName, std::string(100, 'q')},
         .files = {{longName + ".inp", kSource}},
         .console = kStart + Chosen(std::string(100, 'P') + ".INP", std::string(100, 'Q') + ".OUT") + kTranslated,
         .written = {{std::string(100, 'Q') + ".OUT", kCalm}}},
    });
}

// The prompts: names typed, refused, given up -----------------------------------

TEST(CommandLine, Prompts) {
    CheckRows({
        {.id = "no arguments: both names asked, typed names used as typed",
         .typed = "Prog\nOut.Cal\n",
         .files = kProg,
         .console = kStart + kAskInput + kAskOutput + Chosen("Prog.INP", "Out.Cal") + kTranslated,
         .written = {{"Out.Cal", kCalm}}},
        {.id = "a typed name that exists exactly wins over a match ignoring case",
         .typed = "prog\nout\n",
         .files = {{"PROG.INP", "NOP\r\n"}, {"prog.INP", kSource}},
         .console = kStart + kAskInput + kAskOutput + Chosen("prog.INP", "out.OUT") + kTranslated,
         .written = {{"out.OUT", kCalm}}},
        {.id = "one argument: the output name is asked",
         .args = {"prog"},
         .typed = "out\n",
         .files = kProg,
         .console = kStart + kAskOutput + Chosen("PROG.INP", "out.OUT") + kTranslated,
         .written = {{"out.OUT", kCalm}}},
        {.id = "only options: both names asked",
         .args = {"/n"},
         .typed = "prog\nout\n",
         .files = kProg,
         .console = kStart + kAskInput + kAskOutput + Chosen("prog.INP", "out.OUT") + kTranslated,
         .written = {{"out.OUT", kCalmNoSize}}},
        {.id = "a CR before the typed line end is not part of the name",
         .typed = "prog\r\nout\r\n",
         .files = kProg,
         .console = kStart + kAskInput + kAskOutput + Chosen("prog.INP", "out.OUT") + kTranslated,
         .written = {{"out.OUT", kCalm}}},
        {.id = "Cannot open, then a typed name",
         .args = {"missing", "out"},
         .typed = "prog\n",
         .files = kProg,
         .console = kStart + "Cannot open MISSING.INP\n" + kAskInput + Chosen("prog.INP", "OUT.OUT") + kTranslated,
         .written = {{"OUT.OUT", kCalm}}},
        {.id = "a directory as input cannot be opened",
         .args = {"data.d", "out"},
         .typed = "prog\n",
         .files = {{"prog.inp", kSource}, {"data.d/", ""}},
         .console = kStart + "Cannot open DATA.D\n" + kAskInput + Chosen("prog.INP", "OUT.OUT") + kTranslated,
         .written = {{"OUT.OUT", kCalm}}},
        {.id = "Cannot create in a missing directory, then a typed name",
         .args = {"prog", "nodir/out"},
         .typed = "out\n",
         .files = kProg,
         .console = kStart + "Cannot create NODIR/OUT.OUT\n" + kAskOutput + Chosen("PROG.INP", "out.OUT") + kTranslated,
         .written = {{"out.OUT", kCalm}}},
        {.id = "the output may not be the input",
         .args = {"prog.inp", "prog.inp"},
         .typed = "\n",
         .files = kProg,
         .console = kStart + "Cannot create PROG.INP\n" + kAskOutput},
        {.id = "the output may not be the input under another case and path",
         .args = {"prog"},
         .typed = "./Prog.Inp\nout\n",
         .files = kProg,
         .console = kStart + kAskOutput + "Cannot create ./Prog.Inp\n" + kAskOutput + Chosen("PROG.INP", "out.OUT") +
                    kTranslated,
         .written = {{"out.OUT", kCalm}}},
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
         .console = kStart + "Cannot open MISSING.INP\n" + kAskInput + "\n",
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
         .console = kStart + Chosen("PROG.INP", "OUT.OUT") + kFaultReport + "\n" + Summary(5, 1),
         .written = {{"OUT.OUT", Header(true) + "NOP\r\nLOOP:\r\nL:NOP\r\n\r\n  RET X\r\n      ^ 46\r\n"}}},
        {.id = "an empty source gives the header lines only",
         .args = {"prog", "out"},
         .files = {{"prog.inp", ""}},
         .console = kStart + Chosen("PROG.INP", "OUT.OUT") + "\n" + Summary(0, 0),
         .written = {{"OUT.OUT", Header(true)}}},
        {.id = "the summary ends a pending line of stars",
         .args = {"prog", "out"},
         .files = {{"prog.inp", Repeated("NOP\r\n", 100)}},
         .console = kStart + Chosen("PROG.INP", "OUT.OUT") + "*\n" + Summary(100, 0),
         .written = {{"OUT.OUT", Header(true) + Repeated("NOP\r\n", 100)}}},
        {.id = "a fault report ends the line of stars",
         .args = {"prog", "out"},
         .files = {{"prog.inp", twoHundred}},
         .console = kStart + Chosen("PROG.INP", "OUT.OUT") + "*\n" + kFaultReport + "*\n" + Summary(200, 1),
         .written = {{"OUT.OUT", Header(true) + Repeated("NOP\r\n", 149) + "  RET X\r\n      ^ 46\r\n" +
                                     Repeated("NOP\r\n", 50)}}},
        {.id = "/D echoes every line and shows no stars",
         .args = {"prog", "out", "/d"},
         .files = {{"prog.inp", Repeated("NOP\r\n", 100)}},
         .console = kStart + Chosen("PROG.INP", "OUT.OUT") + Repeated("NOP\n", 100) + "\n" + Summary(100, 0),
         .written = {{"OUT.OUT", Header(true) + Repeated("NOP\r\n", 100)}}},
    });
}

TEST(CommandLine, CountsDoNotWrap) {
    // More faulty lines than a 16-bit signed counter holds, more lines than an
    // unsigned one does. Under /D there are no stars, so the transcript is
    // simply the echo with a fault report after each "$".
    constexpr int kFaulty = 40000;
    constexpr int kPlain = 30000;
    const std::string source = Repeated("$\n", kFaulty) + Repeated("NOP\n", kPlain);
    CheckRows({
        {.id = "70000 lines, 40000 of them faulty",
         .args = {"prog", "out", "/D"},
         .files = {{"prog.inp", source}},
         .console = kStart + Chosen("PROG.INP", "OUT.OUT") + Repeated("$\n$\n^ 46\n", kFaulty) +
                    Repeated("NOP\n", kPlain) + "\n" + Summary(kFaulty + kPlain, kFaulty),
         .written = {{"OUT.OUT", Header(true) + Repeated("$\r\n^ 46\r\n", kFaulty) + Repeated("NOP\r\n", kPlain)}}},
    });
}

// Failures of the output and of the console --------------------------------------

TEST(CommandLine, RunTimeErrors) {
    const Files toFullDisk{{"full.out", "/dev/full"}};
    CheckRows({
        {.id = "the final write of the output fails at closing",
         .args = {"prog", "full.out"},
         .files = kProg,
         .console = kStart + Chosen("PROG.INP", "FULL.OUT") + kTranslated + "Cannot close output\n",
         .exitCode = 101,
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
    });
}

TEST(CommandLine, OutputLargerThanItsBufferOnFullDisk) {
    // 1000 lines of 256 bytes each: the output buffer fills up long before
    // the end, so the failure comes from a write during the translation.
    const std::string line = "; " + std::string(252, 'x');
    const Outcome got = RunProgram({.args = {"prog", "full.out", "/d"},
                                    .files = {{"prog.inp", Repeated(line + "\r\n", 1000)}},
                                    .links = {{"full.out", "/dev/full"}}});
    const std::string head = kStart + Chosen("PROG.INP", "FULL.OUT");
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
    const std::string head = kStart + Chosen("PROG.INP", "FULL.OUT");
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
    expected += Chosen("prog.INP", "out.OUT") + "*";
    ASSERT_EQ(run.ShownWhenAsLongAs(expected), expected);

    ASSERT_EQ(::write(source, "  RT X\r\n", 8), 8);
    ::close(source);
    expected += "\n" + kFaultReport + "\n" + Summary(101, 1);
    EXPECT_EQ(run.ShownWhenAsLongAs(expected + "(and nothing more)"), expected);
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_EQ(ReadFile(dir.Work() / "out.OUT"), Header(true) + hundred + "  RET X\r\n      ^ 46\r\n");
}

}  // namespace
