// The command-line cases that only a POSIX system has: case matching of
// names, /dev names, terminals, signals, file modes and links, full disks and
// file-size limits. The cases every system shares are in
// shared_command_line_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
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

#include "command_line_harness.h"

namespace {

using namespace cli_harness;

// Names and options from the command line ---------------------------------------

TEST(CommandLine, NamesAndOptions) {
    const std::string hugeName(3000, 'p');
    CheckRows({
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
        {.id = "a device is used as it is",
         .args = {"prog", "/dev/null"},
         .files = kProg,
         .console = kStart + Chosen("prog.inp", "/dev/null") + kTranslated,
         .errors = Fault46("prog.inp")},
        {.id = "a name of thousands of characters is tried as it is",
         .args = {hugeName, "out"},
         .files = kProg,
         .console = kStart + "Cannot open " + hugeName + ".inp: File name too long (36)\n" + kAskInput + "\n",
         .exitCode = 1},
        {.id = "an output name of thousands of characters too",
         .args = {"prog", hugeName},
         .files = kProg,
         .console = kStart + "Cannot create " + hugeName + ".out: File name too long (36)\n" + kAskOutput + "\n",
         .exitCode = 1},
    });
}

// "-" for the standard streams ---------------------------------------------------

TEST(CommandLine, StandardStreams) {
    const std::string filtered = kStart + Chosen("-", "-") + Fault46("-") + kTranslated;
    std::vector<Row> rows{
        {.id = "/dev/stdout is standard output too",
         .args = {"prog.asm", "/dev/stdout"},
         .files = {{"prog.asm", kSource}},
         .console = kCalm,
         .errors = kStart + Chosen("prog.asm", "/dev/stdout") + Fault46("prog.asm") + kTranslated},
        {.id = "a name of standard input's file is standard input",
         .args = {"prog.asm"},
         .files = {{"prog.asm", kSource}},
         .console = kCalm,
         .errors = filtered,
         .stdinFile = "prog.asm"},
        {.id = "standard output's file typed at the prompt is refused: the console writes there",
         .args = {"prog.asm"},
         .typed = "/dev/stdout\n\n",
         .files = {{"prog.asm", kSource}},
         .console = kStart + kAskOutput +
                    "Cannot create /dev/stdout: it is standard output's file, where the console goes\n" + kAskOutput},
        {.id = "standard input's file typed at the prompt is refused: the answers come from there",
         .typed = "/dev/stdin\n\n",
         .console = kStart + kAskInput + "Cannot open /dev/stdin: it is standard input's file\n" + kAskInput},
        {.id = "standard error's file as the output is refused, not cut",
         .args = {"-", "../stderr"},
         .typed = kSource,
         .console = kStart + "Cannot create ../stderr: it is standard error's file\n",
         .exitCode = 1},
    };
    // The first line of the source is never taken for a name.
    for (const char* name : {"/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"}) {
        rows.push_back({.id = name, .args = {name}, .typed = kSource, .console = kCalm, .errors = filtered});
    }
    CheckRows(rows);
}

// A standard stream the program starts with closed takes the null device:
// no file of the run takes its number. (Only here: under Wine a closed Unix
// descriptor reaches a Windows program as a handle that looks open.)
TEST(CommandLine, ClosedStandardStreams) {
    CheckRows({
        {.id = "standard error closed: the diagnostics are lost, not written into the output",
         .args = {"-", "out.cal"},
         .typed = kSource,
         .console = kStart + Chosen("-", "out.cal") + kTranslated,
         .written = {{"out.cal", kCalm}},
         .closed = {2}},
        {.id = "standard output closed: the console is lost, not written into the output",
         .args = {"prog", "out.cal"},
         .files = kProg,
         .written = {{"out.cal", kCalm}},
         .errors = Fault46("prog.inp"),
         .closed = {1}},
        {.id = "standard input closed: the source's first line is never read as a name",
         .args = {"prog"},
         .files = kProg,
         .console = kStart + kAskOutput + "\n",
         .exitCode = 1,
         .closed = {0}},
    });
}

// Standard output as the output or the page, by name or as "-", is written
// through its descriptor: what the stream holds stays, and nothing else is
// mixed in.
TEST(CommandLine, StandardOutputByNameIsNeverReopened) {
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "-"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        WriteFile(dir.Work() / "prog.asm", kSource);
        const std::string z = ZIBROTAN_EXE;
        const std::string script = "cd '" + dir.Work().string() + "' && { echo HEADER; '" + z + "' prog.asm " + name +
                                   " 2>/dev/null; echo TRAILER; } > f.cal && echo LOG > log && '" + z + "' prog.asm " +
                                   name + " >> log 2>/dev/null && '" + z + "' --report " + name +
                                   " prog.asm out.cal 2> console | cat > p.html";
        ASSERT_EQ(std::system(script.c_str()), 0);
        EXPECT_EQ(ReadFile(dir.Work() / "f.cal"), "HEADER\n" + kCalm + "TRAILER\n");
        EXPECT_EQ(ReadFile(dir.Work() / "log"), "LOG\n" + kCalm);
        const std::string page = ReadFile(dir.Work() / "p.html");
        EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n")) << page.substr(0, 100);
        EXPECT_TRUE(page.ends_with("</html>\n"));
        EXPECT_EQ(ReadFile(dir.Work() / "console"),
                  kStart + Chosen("prog.asm", "out.cal") + Fault46("prog.asm") + kTranslated);
        EXPECT_EQ(ReadFile(dir.Work() / "out.cal"), kCalm);
    }
}

// A run on a terminal (a pseudo-terminal) that is its standard output or
// its standard error (terminalFd); the other is /dev/null, and standard
// input is typed (a file, not the terminal).
struct TerminalRun {
    std::string source;
    std::vector<std::string> args;
    int terminalFd = 1;
    bool noColor = false;
    std::string sourceName = "prog.asm";
    std::string typed{};
    const char* term = "xterm";  // TERM, unset when null
    int exitCode = 0;
};

// What the run shows on the terminal.
std::string ShownOnTerminal(TerminalRun run) {
    TempDir dir;
    WriteFile(dir.Work() / run.sourceName, run.source);
    WriteFile(dir.Root() / "typed", run.typed);
    const std::string typedPath = (dir.Root() / "typed").string();
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no pty");
    const std::string slavePath = ::ptsname(master);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int slave = ::open(slavePath.c_str(), O_RDWR);
        const int out = ::open("/dev/null", O_WRONLY);
        const int in = ::open(typedPath.c_str(), O_RDONLY);
        if (slave < 0 || out < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(run.terminalFd == 1 ? slave : out, 1) < 0 ||
            ::dup2(run.terminalFd == 2 ? slave : out, 2) < 0 || ::chdir(dir.Work().c_str()) != 0) {
            _exit(126);
        }
        if (run.noColor) {
            ::setenv("NO_COLOR", "1", 1);
        } else {
            ::unsetenv("NO_COLOR");
        }
        if (run.term != nullptr) {
            ::setenv("TERM", run.term, 1);
        } else {
            ::unsetenv("TERM");
        }
        std::vector<char*> argv{const_cast<char*>(ZIBROTAN_EXE)};
        for (std::string& arg : run.args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(ZIBROTAN_EXE, argv.data());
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
    EXPECT_EQ(WaitForExit(pid), run.exitCode);
    return shown;
}

std::string ShownOnTerminal(const std::string& source, std::vector<std::string> args, int terminalFd,
                            bool noColor = false) {
    return ShownOnTerminal({.source = source, .args = std::move(args), .terminalFd = terminalFd, .noColor = noColor});
}

// The terminal turns each line end into CR LF.
std::string AsOnTerminal(std::string text) {
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.replace(at, 1, "\r\n");
    return text;
}

// Colour only on a terminal, and not under NO_COLOR or on a dumb terminal.
std::string ErrorsOnTerminal(bool noColor, const char* term = "xterm") {
    return ShownOnTerminal({.source = "  RT X\r\n  cpu\r\n",
                            .args = {"prog.asm", "out.cal"},
                            .terminalFd = 2,
                            .noColor = noColor,
                            .term = term});
}

TEST(CommandLine, ColourOnlyOnATerminal) {
    // The terminal turns each line end into CR LF.
    EXPECT_EQ(ErrorsOnTerminal(false),
              "\033[1mprog.asm:1:6:\033[0m \033[1;31merror:\033[0m end of statement expected [46]\r\n"
              "\033[1mprog.asm:2:3:\033[0m \033[1;35mwarning:\033[0m 'cpu' is not a uPD7508 mnemonic; left as "
              "written\r\n");
    const std::string plain =
        "prog.asm:1:6: error: end of statement expected [46]\r\n"
        "prog.asm:2:3: warning: 'cpu' is not a uPD7508 mnemonic; left as written\r\n";
    EXPECT_EQ(ErrorsOnTerminal(true), plain);
    EXPECT_EQ(ErrorsOnTerminal(false, "dumb"), plain);
    // No TERM at all is no reason to go without.
    EXPECT_NE(ErrorsOnTerminal(false, nullptr).find("\033[1;31m"), std::string::npos);
}

// A source cannot drive the terminal: its control bytes are shown escaped in
// the echo and the fault report, the caret still under its character; into
// a file the console keeps the bytes as they are.
TEST(CommandLine, ControlBytesOfTheSourceEscapedOnATerminal) {
    const std::string source = "\tLAI\t\0335 6 ; \033]0;owned\007\033[2J\x9B\r\n\tNOP ; \xC3\xA9\r\n";
    const std::string line = "\tLAI\t\0335 6 ; \033]0;owned\007\033[2J\x9B\n";
    const std::string report = "\tMOVE.4\t#\0335,A 6 ; \033]0;owned\007\033[2J\x9B\n\t      \t      ^ 46\n";
    const std::string line2 = "\tNOP ; \xC3\xA9\n";
    const std::string end = "\n" + Summary(2, 1);
    const auto onTerminal = AsOnTerminal;
    const std::string shownLine = "\tLAI\t\\x1B5 6 ; \\x1B]0;owned\\x07\\x1B[2J\\x9B\n";
    const std::string shownReport =
        "\tMOVE.4\t#\\x1B5,A 6 ; \\x1B]0;owned\\x07\\x1B[2J\\x9B\n\t      \t         ^ 46\n";
    const std::string start = kStart + Chosen("prog.asm", "out.cal");
    EXPECT_EQ(ShownOnTerminal(source, {"prog.asm", "out.cal", "/D"}, 1),
              onTerminal(start + shownLine + shownReport + line2 + end));
    EXPECT_EQ(ShownOnTerminal(source, {"prog.asm", "out.cal"}, 1), onTerminal(start + shownReport + end));
    // The console diverted to standard error, with the diagnostics.
    EXPECT_EQ(ShownOnTerminal(source, {"prog.asm", "-"}, 2, true),
              onTerminal(kStart + Chosen("prog.asm", "-") + Fault46("prog.asm", 1, 9) + shownReport + end));
    // Into a file, the bytes as they are; the output file too.
    const Outcome got = RunProgram({.args = {"prog.asm", "out.cal", "/D"}, .files = {{"prog.asm", source}}});
    EXPECT_EQ(got.console, start + line + report + line2 + end);
    EXPECT_EQ(got.files.at("out.cal"), Header(true) +
                                           "\tMOVE.4\t#\0335,A 6 ; \033]0;owned\007\033[2J\x9B\r\n"
                                           "\t      \t      ^ 46\r\n\tNOP ; \xC3\xA9\r\n");
}

// A file name cannot drive the terminal either: on a terminal its control
// bytes are shown escaped wherever it appears (the names chosen, a name
// refused, the diagnostics). Into a file or a pipe a name keeps its bytes,
// but for its line ends in a diagnostic, which keeps to one line.
TEST(CommandLine, NamesWithControlBytes) {
    const std::string name = "n\033]0;owned\007\033[2J\xC2\x9B\x9B.asm";
    const std::string shown = "n\\x1B]0;owned\\x07\\x1B[2J\\xC2\\x9B\\x9B.asm";
    const std::string faulty = "  RT X\r\n";
    const std::string report = "  RET X\n      ^ 46\n\n" + Summary(1, 1);
    struct Case {
        const char* id;
        TerminalRun run;
        std::string shown;
    };
    const Case cases[] = {
        {"the names chosen",
         {.source = faulty, .args = {name, "out.cal"}, .sourceName = name},
         kStart + Chosen(shown, "out.cal") + report},
        {"the names chosen and the diagnostic, on standard error",
         {.source = faulty, .args = {name, "-"}, .terminalFd = 2, .noColor = true, .sourceName = name},
         kStart + Chosen(shown, "-") + Fault46(shown, 1, 6) + report},
        {"the diagnostic in colour",
         {.source = faulty, .args = {name, "out.cal"}, .terminalFd = 2, .sourceName = name},
         "\033[1m" + shown + ":1:6:\033[0m \033[1;31merror:\033[0m end of statement expected [46]\n"},
        {"an input that cannot be opened",
         {.source = faulty, .args = {"missing\033]0;x\007", "out.cal"}, .exitCode = 1},
         kStart + "Cannot open missing\\x1B]0;x\\x07.inp: No such file or directory (2)\n" + kAskInput + "\n"},
        {"an output that cannot be created",
         {.source = faulty, .args = {"prog.asm", "nodir/o\033]0;x\007"}, .exitCode = 1},
         kStart + "Cannot create nodir/o\\x1B]0;x\\x07.out: No such file or directory (2)\n" + kAskOutput + "\n"},
        {"a source that cannot be translated",
         {.source = std::string("\xFF\xFEL\0", 4),
          .args = {name, "out.cal"},
          .terminalFd = 2,
          .sourceName = name,
          .exitCode = 1},
         "zibrotan: cannot translate '" + shown +
             "': it is UTF-16 (little-endian) text; save it as ASCII or UTF-8 and try again (in Notepad: Save As, "
             "Encoding \"UTF-8\" or \"ANSI\"; in PowerShell: Out-File -Encoding utf8)\n"},
        {"an answer with a NUL, refused",
         {.source = faulty, .args = {"prog.asm"}, .typed = std::string("new\0out\n\n", 9)},
         kStart + kAskOutput + "Cannot create new\\x00out" + kNoNul + kAskOutput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ShownOnTerminal(c.run), AsOnTerminal(c.shown));
    }
    const std::string lineEnds = "a\nb\r.asm";
    CheckRows({
        {.id = "into a file a name keeps its bytes",
         .args = {name, "out.cal"},
         .files = {{name, kSource}},
         .console = kStart + Chosen(name, "out.cal") + kTranslated,
         .written = {{"out.cal", kCalm}},
         .errors = Fault46(name)},
        {.id = "a name's line ends are escaped in the diagnostics alone",
         .args = {lineEnds, "out.cal"},
         .files = {{lineEnds, kSource}},
         .console = kStart + Chosen(lineEnds, "out.cal") + kTranslated,
         .written = {{"out.cal", kCalm}},
         .errors = Fault46("a\\x0Ab\\x0D.asm")},
        {.id = "a name refused, with its bytes",
         .args = {"missing\033]0;x\007", "out"},
         .console = kStart + "Cannot open missing\033]0;x\007.inp: No such file or directory (2)\n" + kAskInput + "\n",
         .exitCode = 1},
    });
}

// On a terminal the caret stands under its character by display columns (a
// UTF-8 character one, a wide one two); into a file the caret line is as the
// output file has it, a space a byte.
TEST(CommandLine, CaretUnderItsCharacterOnATerminal) {
    const std::string source = "\tLAI\t\xC3\xA9\xC3\xA9 6\r\n\tLAI\t\xE6\xBC\xA2 6\r\n";
    const std::string accented = "\tMOVE.4\t#\xC3\xA9\xC3\xA9,A 6\n";
    const std::string wide = "\tMOVE.4\t#\xE6\xBC\xA2,A 6\n";
    const std::string start = kStart + Chosen("prog.asm", "out.cal");
    const std::string end = "\n" + Summary(2, 2);
    EXPECT_EQ(ShownOnTerminal(source, {"prog.asm", "out.cal"}, 1),
              AsOnTerminal(start + accented + "\t      \t      ^ 46\n" + wide + "\t      \t      ^ 46\n" + end));
    const Outcome got = RunProgram({.args = {"prog.asm", "out.cal"}, .files = {{"prog.asm", source}}});
    EXPECT_EQ(got.console, start + accented + "\t      \t        ^ 46\n" + wide + "\t      \t       ^ 46\n" + end);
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
        {.id = "no arguments: both names asked, typed names used as typed, the input found ignoring case",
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
        {.id = "a terminal pastes a dragged file in single quotes: the name inside them",
         .typed = "'my prog'\n'sub dir/my out.cal' \n",
         .files = {{"my prog.inp", kSource}, {"sub dir/", ""}},
         .console = kStart + kAskInput + kAskOutput + Chosen("my prog.inp", "sub dir/my out.cal") + kTranslated,
         .written = {{"sub dir/my out.cal", kCalm}},
         .errors = Fault46("my prog.inp")},
        {.id = "quotes stay where a file has them in its name",
         .typed = "'prog'\n\"out\"\n",
         .files = {{"'prog'.inp", kSource}, {"prog.inp", "NOP\r\n"}, {"\"out\".out", "earlier"}},
         .console = kStart + kAskInput + kAskOutput + Chosen("'prog'.inp", "\"out\".out") + kTranslated,
         .written = {{"\"out\".out", kCalm}},
         .errors = Fault46("'prog'.inp")},
        {.id = "/? is no name here: a usage error that points to --help",
         .args = {"/?"},
         .exitCode = 2,
         .errors = "zibrotan: unrecognized option '/?'\nTry 'zibrotan --help' for more information.\n"},
    });
}

// Reading the source, progress and summary -------------------------------------

// Failures of the output and of the console --------------------------------------

TEST(CommandLine, RunTimeErrors) {
    const Files toFullDisk{{"full.out", "/dev/full"}};
    CheckRows({
        {.id = "the final write of the output fails at closing",
         .args = {"prog", "full.out"},
         .files = kProg,
         .console = kStart + Chosen("prog.inp", "full.out") + kTranslated +
                    "Cannot close output full.out: No space left on device (28)\n",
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
    EXPECT_EQ(ReadFile(dir.Work() / "out.out"), Header(true) + hundred + twoHundred + "  RET X\r\n      ^ 46\r\n");
}

TEST(CommandLine, AnUnreadableSourceFromAPipeIsRefusedOnceTheOutputIsChosen) {
    // Its first bytes cannot be looked at without waiting: the prompt comes
    // first, and the refusal then leaves the earlier output as it was.
    TempDir dir;
    const fs::path fifo = dir.Work() / "prog.inp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    WriteFile(dir.Work() / "out.out", kEarlierOutput);
    LiveRun run(dir.Work(), {});
    std::string expected = kStart + kAskInput;
    ASSERT_EQ(run.ShownWhenAsLongAs(expected), expected);
    run.Type("prog\n");
    const int source = OpenFifoForWriting(fifo);
    ASSERT_GE(source, 0);
    expected += kAskOutput;
    ASSERT_EQ(run.ShownWhenAsLongAs(expected), expected);
    run.Type("out\n");
    ASSERT_EQ(::write(source, "\xFF\xFE\t\0", 4), 4);
    ::close(source);
    EXPECT_EQ(run.ShownWhenAsLongAs(expected + "(and nothing more)"), expected);
    EXPECT_EQ(run.Finish(), 1);
    EXPECT_EQ(dir.Listing(), (Files{{"out.out", kEarlierOutput}}));
}

// The review page -----------------------------------------------------------------

TEST(CommandLine, ReportThatCannotBeMade) {
    CheckRows({
        {.id = "a page that cannot be written ends the run with the run-time error report, the output unchanged",
         .args = {"--report", "full.html", "prog", "out"},
         .files = {{"prog.inp", kSource}, {"out.out", kEarlierOutput}},
         .console = kStart + Chosen("prog.inp", "out.out") + kTranslated + "Runtime error 101 at WriteReport.\n",
         .exitCode = 101,
         .errors = Fault46("prog.inp"),
         .links = {{"full.html", "/dev/full"}}},
    });
}

// Nothing lost: outputs and pages replace their names only when complete ---------

TEST(CommandLine, EarlierFilesSurviveARunThatStops) {
    const Files earlier{{"prog.inp", kSource}, {"keep.html", "earlier page"}, {"out.cal", kEarlierOutput}};
    CheckRows({
        {.id = "the page may not be standard output",
         .args = {"--report", "/dev/stdout", "-"},
         .files = earlier,
         .exitCode = 1,
         .errors = kStart + "zibrotan: cannot create report '/dev/stdout': it is the output file\n",
         .stdinFile = "prog.inp"},
        {.id = "a symbolic link stays a link and the file it points to is replaced",
         .args = {"prog", "link.cal"},
         .files = {{"prog.inp", kSource}, {"real/target.cal", kEarlierOutput}},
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
                        {"out.cal", kEarlierOutput}};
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
    // An output that fits and a page that does not: the complete output
    // waits for the page, and stays out of place with it.
    const Files small{{"small.asm", Repeated("\tLAI\t0FH\t; load\r\n", 100)},
                      {"keep.html", "earlier page"},
                      {"out.cal", kEarlierOutput}};
    const Outcome got =
        RunProgram({.args = {"--report", "keep.html", "small.asm", "out.cal"}, .files = small, .fileSizeLimit = 8192});
    EXPECT_EQ(got.exitCode, 101);
    EXPECT_TRUE(got.console.ends_with("Runtime error 101 at WriteReport.\n")) << got.console;
    EXPECT_EQ(got.files, small);
}

TEST(CommandLine, ReplacedFilesKeepTheirModeAndLinks) {
    TempDir dir;
    WriteFile(dir.Work() / "prog.inp", kSource);
    WriteFile(dir.Work() / "old.cal", kEarlierOutput);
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
    const Files files{{"prog.inp", kSource}, {"locked.cal", kEarlierOutput}};
    // Root may write anything: the program then runs as nobody.
    const Outcome got =
        RunProgram({.args = {"prog", "locked.cal"}, .typed = "\n", .files = files, .unprivileged = true});
    EXPECT_EQ(got.console, kStart + "Cannot create locked.cal: Permission denied (13)\n" + kAskOutput);
    EXPECT_EQ(got.exitCode, 0);
    EXPECT_EQ(got.files, files);
}

// A directory that takes no new file cannot hold a temporary: an output or
// a page there is refused before anything is translated, never rewritten in
// place.
TEST(CommandLine, AFileInADirectoryThatTakesNoNewFileIsRefused) {
    const std::string earlier =
        kEarlierOutput + "an earlier output, longer than the translation " + std::string(200, '.');
    const Files files{{"prog.inp", kSource}, {"fixed/out.cal", earlier}};
    for (const bool asPage : {false, true}) {
        SCOPED_TRACE(asPage);
        TempDir dir;
        dir.Populate(files, {});
        fs::permissions(dir.Root(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::permissions(dir.Work(), fs::perms::all);
        fs::permissions(dir.Work() / "fixed/out.cal", fs::perms::all);
        fs::permissions(dir.Work() / "fixed", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                  fs::perms::others_read | fs::perms::others_exec);
        const std::vector<std::string> args = asPage
                                                  ? std::vector<std::string>{"--report", "fixed/out.cal", "prog", "o"}
                                                  : std::vector<std::string>{"prog", "fixed/out.cal"};
        WriteFile(dir.Root() / "typed", "\n");
        WriteFile(dir.Root() / "console", "");
        const int in = OpenOrFail((dir.Root() / "typed").c_str(), O_RDONLY);
        const int out = OpenOrFail((dir.Root() / "console").c_str(), O_WRONLY);
        const int err = OpenOrFail("/dev/null", O_WRONLY);
        // Root may write into any directory: the program runs as nobody.
        const int code = WaitForExit(Spawn(dir.Work(), args, in, out, err, {.unprivileged = true}));
        ::close(in);
        ::close(out);
        ::close(err);
        EXPECT_EQ(code, asPage ? 1 : 0);
        EXPECT_EQ(ReadFile(dir.Root() / "console"),
                  kStart + (asPage ? "" : "Cannot create fixed/out.cal: Permission denied (13)\n" + kAskOutput));
        EXPECT_EQ(dir.Listing(), files);
    }
}

TEST(CommandLine, ASignalMidRunLeavesTheEarlierFiles) {
    // Every signal from outside whose default ends the program, and a
    // crash's (here sent, as a crash would raise it).
    for (const int signalNumber :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(signalNumber);
        TempDir dir;
        const Files earlier{{"out.cal", kEarlierOutput}, {"keep.html", "earlier page"}};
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

// The page and the output are one file, also when it is new and its folder
// is named two ways (a link, a bind mount): refused before anything is made.
TEST(CommandLine, ThePageAndTheOutputAsOneNewFile) {
    const std::string refused = "zibrotan: cannot create report 'b/z.cal': it is the output file\n";
    CheckRows({
        {.id = "the folder by a link",
         .args = {"--report", "b/z.cal", "prog", "a/z.cal"},
         .files = {{"prog.inp", kSource}, {"a/", ""}},
         .console = kStart,
         .exitCode = 1,
         .errors = refused,
         .links = {{"b", "a"}}},
        {.id = "the folder by ..",
         .args = {"--report", "b/z.cal", "prog", "a/../b/z.cal"},
         .files = {{"prog.inp", kSource}, {"a/", ""}, {"b/", ""}},
         .console = kStart,
         .exitCode = 1,
         .errors = refused},
    });
    TempDir dir;
    dir.Populate({{"prog.inp", kSource}, {"a/", ""}, {"b/", ""}}, {});
    if (::mount((dir.Work() / "a").c_str(), (dir.Work() / "b").c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "a bind mount needs root";
    }
    WriteFile(dir.Root() / "none", "");
    const int in = OpenOrFail((dir.Root() / "none").c_str(), O_RDONLY);
    const int err = OpenOrFail((dir.Root() / "errors").c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    const int null = OpenOrFail("/dev/null", O_WRONLY);
    const int code = WaitForExit(Spawn(dir.Work(), {"--report", "b/z.cal", "prog", "a/z.cal"}, in, null, err));
    ::close(in);
    ::close(err);
    ::close(null);
    const Files after = dir.Listing();
    ::umount((dir.Work() / "b").c_str());
    EXPECT_EQ(code, 1);
    EXPECT_EQ(ReadFile(dir.Root() / "errors"), refused);
    EXPECT_EQ(after, kProg);
}

// A source that is standard output's file: the shell emptied it before the
// run (">"), or the run would write into its end (">>"). Refused as cat
// refuses it, and nothing is written into it.
TEST(CommandLine, ASourceThatIsStandardOutputsFile) {
    for (const bool append : {false, true}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"p.asm", "-"}, {"-"}, {"p.asm", "out.cal"}}) {
            SCOPED_TRACE(std::string(append ? ">> " : "> ") + args[0] + (args.size() > 1 ? " " + args[1] : ""));
            TempDir dir;
            dir.Populate({{"p.asm", kSource}}, {});
            const std::string source = (dir.Work() / "p.asm").string();
            const int out = OpenOrFail(source.c_str(), O_WRONLY | (append ? O_APPEND : O_TRUNC));
            const int in = args[0] == "-" ? OpenOrFail(source.c_str(), O_RDONLY) : OpenOrFail("/dev/null", O_RDONLY);
            const int err = OpenOrFail((dir.Root() / "errors").c_str(), O_WRONLY | O_CREAT | O_TRUNC);
            EXPECT_EQ(WaitForExit(Spawn(dir.Work(), args, in, out, err)), 1);
            ::close(in);
            ::close(out);
            ::close(err);
            const std::string errors = ReadFile(dir.Root() / "errors");
            EXPECT_TRUE(errors.ends_with("zibrotan: cannot translate '" + args[0] +
                                         "': it is standard output's file as well (input file is output file)\n"))
                << errors;
            EXPECT_EQ(dir.Listing(), (Files{{"p.asm", append ? kSource : ""}}));
        }
    }
}

// The page never shares standard error with the diagnostics, whatever
// standard error is; a page on standard output is refused when standard
// error, where the console then goes, is the same file or pipe.
TEST(CommandLine, ThePageIsNeverMixedWithTheConsole) {
    for (const bool onStandardOutput : {false, true}) {
        SCOPED_TRACE(onStandardOutput ? "--report - with 2>&1" : "--report /dev/stderr");
        TempDir dir;
        dir.Populate(kProg, {});
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        const int in = OpenOrFail("/dev/null", O_RDONLY);
        const int out = onStandardOutput ? ends[1] : OpenOrFail("/dev/null", O_WRONLY);
        const pid_t pid = Spawn(dir.Work(), {"--report", onStandardOutput ? "-" : "/dev/stderr", "prog", "out.cal"}, in,
                                out, ends[1]);
        ::close(ends[1]);
        ::close(in);
        if (!onStandardOutput) ::close(out);
        std::string shown;
        char chunk[4096];
        for (ssize_t got; (got = ::read(ends[0], chunk, sizeof chunk)) > 0;) shown.append(chunk, size_t(got));
        ::close(ends[0]);
        EXPECT_EQ(WaitForExit(pid), 1);
        EXPECT_EQ(shown.find("<!DOCTYPE"), std::string::npos);
        EXPECT_NE(shown.find(onStandardOutput ? "zibrotan: cannot create report '-': standard error is the same file"
                                              : "zibrotan: cannot create report '/dev/stderr': it is standard "
                                                "error's file\n"),
                  std::string::npos)
            << shown;
        EXPECT_EQ(dir.Listing(), kProg);
    }
}

// A signal while the output's name is asked for at a terminal: the page's
// temporary, made before the question, goes with the program.
TEST(CommandLine, ASignalAtThePromptLeavesNoTemporary) {
    for (const int signalNumber : {SIGINT, SIGQUIT, SIGTERM, SIGUSR1}) {
        SCOPED_TRACE(signalNumber);
        TempDir dir;
        const Files earlier{{"prog.inp", kSource}, {"keep.html", "earlier page"}};
        dir.Populate(earlier, {});
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_TRUE(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const int terminal = OpenOrFail(::ptsname(master), O_RDWR | O_CLOEXEC);
        const pid_t pid = Spawn(dir.Work(), {"--report", "keep.html", "prog"}, terminal, terminal, terminal);
        ::close(terminal);
        std::string shown;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (shown.find(kAskOutput) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{master, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            char chunk[4096];
            const ssize_t got = ::read(master, chunk, sizeof chunk);
            if (got <= 0) break;
            shown.append(chunk, static_cast<size_t>(got));
        }
        ASSERT_NE(shown.find(kAskOutput), std::string::npos) << shown;
        ::kill(pid, signalNumber);
        EXPECT_EQ(WaitForExit(pid), 1000 + signalNumber);
        ::close(master);
        EXPECT_EQ(dir.Listing(), earlier);
    }
}

// Every file of a run is put in place only when all are complete, the page
// first and the output last, with the signals held; a fault at any point
// keeps every earlier file, and leaves no temporary behind. The same on a file
// system that cannot exchange two names, where the earlier file is kept by a
// second name while the new one takes its place.
TEST(CommandLine, AllOrNothing) {
    const Files earlier{{"prog.inp", kSource}, {"keep.html", "earlier page"}, {"out.cal", kEarlierOutput}};
    const std::vector<std::string> args{"--report", "keep.html", "prog", "out.cal"};
    const std::string translated = kStart + Chosen("prog.inp", "out.cal") + kTranslated;
    auto notPut = [&](const char* name, const char* reason) {
        return translated + "Cannot put " + name + " in place: " + reason + "\n";
    };
    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "names exchanged" : "no exchange: the earlier file kept by a second name");
        auto fault = [&](const char* what) {
            Files environment{{"LD_PRELOAD", ZIBROTAN_RENAME_FAULT}, {"ZIBROTAN_FAULT_RENAME", what}};
            if (!exchange) environment["ZIBROTAN_NO_EXCHANGE"] = "1";
            return environment;
        };
        CheckRows({
            {.id = "the page's rename fails",
             .args = args,
             .files = earlier,
             .console = notPut("keep.html", "Input/output error (5)"),
             .exitCode = 5,
             .errors = Fault46("prog.inp"),
             .environment = fault("1:5")},
            {.id = "the output's rename fails after the page's: the earlier page comes back",
             .args = args,
             .files = earlier,
             .console = notPut("out.cal", "Input/output error (5)"),
             .exitCode = 5,
             .errors = Fault46("prog.inp"),
             .environment = fault("2:5")},
            {.id = "new files: the output's rename fails, and the new page's name goes again",
             .args = args,
             .files = kProg,
             .console = notPut("out.cal", "Input/output error (5)"),
             .exitCode = 5,
             .errors = Fault46("prog.inp"),
             .environment = fault("2:5")},
            {.id = "a system error number 1 to 3 after translating ends with exit code 4",
             .args = args,
             .files = earlier,
             .console = notPut("out.cal", "Operation not permitted (1)"),
             .exitCode = 4,
             .errors = Fault46("prog.inp"),
             .environment = fault("2:1")},
            {.id = "the output alone",
             .args = {"prog", "out.cal"},
             .files = earlier,
             .console = notPut("out.cal", "Input/output error (5)"),
             .exitCode = 5,
             .errors = Fault46("prog.inp"),
             .environment = fault("1:5")},
        });
        // SIGTERM between the page's rename and the output's waits until both
        // are in place, then ends the program.
        for (const char* at : {"1:TERM", "2:TERM"}) {
            SCOPED_TRACE(at);
            Outcome got = RunProgram({.args = args, .files = earlier, .environment = fault(at)});
            EXPECT_EQ(got.exitCode, 1000 + SIGTERM);
            EXPECT_EQ(got.files.size(), 3u);
            EXPECT_EQ(got.files["out.cal"], kCalm);
            EXPECT_TRUE(got.files["keep.html"].starts_with("<!DOCTYPE html>"));
        }
        // A signal the program was started with ignored (as under nohup)
        // stays ignored: the run ends as a run that was never signalled.
        {
            Outcome got = RunProgram(
                {.args = args, .files = earlier, .environment = fault("1:TERM"), .ignoredSignals = {SIGTERM}});
            EXPECT_EQ(got.exitCode, 0);
            EXPECT_EQ(got.files.size(), 3u);
            EXPECT_EQ(got.files["out.cal"], kCalm);
        }
        // The output's rename fails, and so does bringing the earlier page
        // back: the earlier page is never removed, but kept and named.
        Outcome got = RunProgram({.args = args, .files = earlier, .environment = fault("2:5,3:13")});
        EXPECT_EQ(got.exitCode, 5);
        const std::string failed = notPut("out.cal", "Input/output error (5)");
        ASSERT_TRUE(got.console.starts_with(failed)) << got.console;
        const std::string kept = got.console.substr(failed.size());
        const std::string keptIntro = "The earlier keep.html could not be brought back; it is kept as ";
        ASSERT_TRUE(kept.starts_with(keptIntro) && kept.ends_with("\n")) << kept;
        const std::string keptAs = kept.substr(keptIntro.size(), kept.size() - keptIntro.size() - 1);
        EXPECT_TRUE(keptAs.starts_with(".keep.html.")) << keptAs;
        EXPECT_EQ(got.files[keptAs], "earlier page");
        EXPECT_EQ(got.files["out.cal"], kEarlierOutput);
        EXPECT_TRUE(got.files["keep.html"].starts_with("<!DOCTYPE html>"));
        EXPECT_EQ(got.files.size(), 4u);
    }
    // A file system that can neither exchange names nor link a second name:
    // an earlier page could not be kept while its successor takes its name
    // (and brought back should the output fail), so it is refused before
    // anything is translated. The output, put in place last, needs no copy;
    // new names are made.
    Files neither{{"LD_PRELOAD", ZIBROTAN_RENAME_FAULT}, {"ZIBROTAN_NO_EXCHANGE", "1"}, {"ZIBROTAN_NO_LINK", "1"}};
    const std::string notKept =
        "its earlier file could not be kept while the new one takes its place: Operation not supported (95)";
    CheckRows({
        {.id = "neither exchange nor link: an earlier page is refused",
         .args = args,
         .files = earlier,
         .console = kStart,
         .exitCode = 1,
         .errors = "zibrotan: cannot create report 'keep.html': " + notKept + "\n",
         .environment = neither},
        {.id = "neither exchange nor link: the output alone is replaced, being put in place last",
         .args = {"prog", "out.cal"},
         .files = earlier,
         .console = kStart + Chosen("prog.inp", "out.cal") + kTranslated,
         .written = {{"out.cal", kCalm}},
         .errors = Fault46("prog.inp"),
         .environment = neither},
    });
    Outcome got = RunProgram({.args = args, .files = kProg, .environment = neither});
    EXPECT_EQ(got.exitCode, 0);
    EXPECT_EQ(got.files.size(), 3u);
    EXPECT_EQ(got.files["out.cal"], kCalm);
}

// Built with the address sanitizer, the program needs more memory, stack and
// descriptors than the limits below leave it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Out of memory ends like any run-time failure: a report, an exit code, the
// earlier files kept, no temporary left. Each limit either lets the run
// through or stops it so; at least one of them stops it.
TEST(CommandLine, OutOfMemory) {
    if (kAddressSanitizer) GTEST_SKIP() << "an address-space limit and the address sanitizer do not mix";
    const Files earlier{{"big.asm", Repeated(ReadFile(fs::path(ZIBROTAN_EXAMPLES_DIR) / "thermostat.asm"), 20)},
                        {"keep.html", "earlier page"},
                        {"out.cal", kEarlierOutput}};
    int stopped = 0;
    for (long kilobytes = 2048; kilobytes <= 8192; kilobytes += 256) {
        SCOPED_TRACE(kilobytes);
        const Outcome got = RunProgram({.args = {"--report", "keep.html", "big.asm", "out.cal"},
                                        .files = earlier,
                                        .memoryLimit = kilobytes * 1024});
        if (got.exitCode == 203) {
            ++stopped;
            EXPECT_TRUE(got.errors.ends_with("Runtime error 203 at AllocateMemory.\n")) << got.errors;
            EXPECT_EQ(got.files, earlier);
        } else if (got.exitCode == 0) {
            EXPECT_EQ(got.files.size(), 3u);
        } else {
            // Too little to start the program at all (the loader's own
            // failure, before any file is touched).
            EXPECT_EQ(got.files, earlier) << got.exitCode;
        }
    }
    EXPECT_GT(stopped, 0);
}

// A stack too small for the run stops it before any file is touched, with the
// run-time's report; from where the stack suffices, the run goes through.
// Never a crash, never a temporary left.
TEST(CommandLine, StackLimits) {
    if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer takes a stack of its own measure";
    const Files earlier{{"big.asm", Repeated(ReadFile(fs::path(ZIBROTAN_EXAMPLES_DIR) / "thermostat.asm"), 20)},
                        {"keep.html", "earlier page"},
                        {"out.cal", kEarlierOutput}};
    int stopped = 0;
    int translated = 0;
    for (long kilobytes = 16; kilobytes <= 256; kilobytes += 8) {
        SCOPED_TRACE(kilobytes);
        Outcome got = RunProgram({.args = {"--report", "keep.html", "big.asm", "out.cal"},
                                  .files = earlier,
                                  .stackLimit = kilobytes * 1024});
        if (got.exitCode == 203) {
            ++stopped;
            EXPECT_EQ(got.errors, "Runtime error 203 at AllocateStack.\n");
            EXPECT_EQ(got.files, earlier);
        } else {
            ++translated;
            EXPECT_EQ(got.exitCode, 0);
            EXPECT_EQ(got.files.size(), 3u);
            EXPECT_TRUE(got.files["keep.html"].ends_with("</html>\n"));
        }
    }
    EXPECT_GT(stopped, 0);
    EXPECT_GT(translated, 0);
}

// Every descriptor a run needs, the page's scratch files among them, is taken
// before translating: too few is a refusal up front that says why, never a
// failure part way.
TEST(CommandLine, DescriptorLimits) {
    if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer opens descriptors of its own";
    const Files earlier{
        {"prog.inp", Repeated(kSource, 5000)}, {"keep.html", "earlier page"}, {"out.cal", kEarlierOutput}};
    int refused = 0;
    for (long descriptors = 4; descriptors <= 16; ++descriptors) {
        SCOPED_TRACE(descriptors);
        Outcome got = RunProgram(
            {.args = {"--report", "keep.html", "prog", "out.cal"}, .files = earlier, .descriptorLimit = descriptors});
        if (got.exitCode == 0) {
            EXPECT_EQ(got.files.size(), 3u);
            EXPECT_TRUE(got.files["keep.html"].ends_with("</html>\n"));
            continue;
        }
        if (got.errors.find("error while loading shared libraries") != std::string::npos) {
            // Too few to start the program at all (the descriptors a test
            // runner hands down count too): nothing was touched.
            EXPECT_EQ(got.files, earlier);
            continue;
        }
        ++refused;
        EXPECT_EQ(got.exitCode, 1);
        EXPECT_EQ(got.files, earlier);
        const std::string reason = "Too many open files (24)";
        EXPECT_TRUE(got.errors.find(reason) != std::string::npos || got.console.find(reason) != std::string::npos)
            << got.console << got.errors;
    }
    EXPECT_GT(refused, 0);
}

// Links and owners: what a replace keeps and what it may not follow. Some
// steps need another owner than the runner, so they need root (as in CI).
TEST(CommandLine, LinksAndOwners) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
    const uid_t nobody = 65534;
    auto make = [](const fs::path& path, const std::string& content, mode_t mode, uid_t owner) {
        WriteFile(path, content);
        ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    };
    auto run = [](const TempDir& dir, const std::vector<std::string>& args, bool unprivileged) {
        WriteFile(dir.Root() / "typed", "\n");
        WriteFile(dir.Root() / "console", "");
        const int in = OpenOrFail((dir.Root() / "typed").c_str(), O_RDONLY);
        const int out = OpenOrFail((dir.Root() / "console").c_str(), O_WRONLY);
        const int err = OpenOrFail("/dev/null", O_WRONLY);
        if (unprivileged) {
            fs::permissions(dir.Root(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
            fs::permissions(dir.Work(), fs::perms::all);
        }
        const int code = WaitForExit(Spawn(dir.Work(), args, in, out, err, {.unprivileged = unprivileged}));
        ::close(in);
        ::close(out);
        ::close(err);
        EXPECT_EQ(code, 0);
        return ReadFile(dir.Root() / "console");
    };
    const std::string refused = kStart + "Cannot create shared/out.cal: Operation not permitted (1)\n" + kAskOutput;
    {
        SCOPED_TRACE("another's link in a sticky directory all may write is not followed");
        TempDir dir;
        WriteFile(dir.Work() / "prog.inp", kSource);
        fs::create_directory(dir.Work() / "shared");
        ASSERT_EQ(::chmod((dir.Work() / "shared").c_str(), 01777), 0);
        make(dir.Work() / "secret", kEarlierOutput + "root's own", 0600, 0);
        fs::create_symlink("../secret", dir.Work() / "shared/out.cal");
        ASSERT_EQ(::lchown((dir.Work() / "shared/out.cal").c_str(), nobody, nobody), 0);
        EXPECT_EQ(run(dir, {"prog", "shared/out.cal"}, false),
                  kStart + "Cannot create shared/out.cal: Permission denied (13)\n" + kAskOutput);
        EXPECT_EQ(ReadFile(dir.Work() / "secret"), kEarlierOutput + "root's own");
    }
    {
        SCOPED_TRACE("another's file in a sticky directory is refused before translating");
        TempDir dir;
        WriteFile(dir.Work() / "prog.inp", kSource);
        fs::create_directory(dir.Work() / "shared");
        ASSERT_EQ(::chmod((dir.Work() / "shared").c_str(), 01777), 0);
        make(dir.Work() / "shared/out.cal", kEarlierOutput + "root's output", 0666, 0);
        EXPECT_EQ(run(dir, {"prog", "shared/out.cal"}, true), refused);
        EXPECT_EQ(ReadFile(dir.Work() / "shared/out.cal"), kEarlierOutput + "root's output");
    }
    {
        SCOPED_TRACE("root keeps the owner, and so the setuid bit");
        TempDir dir;
        WriteFile(dir.Work() / "prog.inp", kSource);
        make(dir.Work() / "out.cal", kEarlierOutput + "nobody's", 04755, nobody);
        run(dir, {"prog", "out.cal"}, false);
        struct stat info {};
        ASSERT_EQ(::stat((dir.Work() / "out.cal").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, nobody);
        EXPECT_EQ(info.st_gid, nobody);
        EXPECT_EQ(info.st_mode & 07777, 04755u);
        EXPECT_EQ(ReadFile(dir.Work() / "out.cal"), kCalm);
    }
    {
        SCOPED_TRACE("a file replaced under another owner loses setuid and setgid");
        TempDir dir;
        WriteFile(dir.Work() / "prog.inp", kSource);
        make(dir.Work() / "out.cal", kEarlierOutput + "root's", 06777, 0);
        run(dir, {"prog", "out.cal"}, true);
        struct stat info {};
        ASSERT_EQ(::stat((dir.Work() / "out.cal").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, nobody);
        EXPECT_EQ(info.st_mode & 07777, 0777u);
        EXPECT_EQ(ReadFile(dir.Work() / "out.cal"), kCalm);
    }
    for (const int flag : {FS_APPEND_FL, FS_IMMUTABLE_FL}) {
        SCOPED_TRACE(flag == FS_APPEND_FL ? "an append-only file is refused before translating"
                                          : "an immutable file is refused before translating");
        TempDir dir;
        WriteFile(dir.Work() / "prog.inp", kSource);
        WriteFile(dir.Work() / "shared/out.cal", kEarlierOutput);
        const int fd = OpenOrFail((dir.Work() / "shared/out.cal").c_str(), O_RDONLY);
        int flags = 0;
        const bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && ((flags |= flag), true) &&
                         ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (!set) {
            ::close(fd);
            GTEST_SKIP() << "the file system keeps no such flag here";
        }
        EXPECT_EQ(run(dir, {"prog", "shared/out.cal"}, false), refused);
        flags &= ~flag;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        ::close(fd);
        EXPECT_EQ(ReadFile(dir.Work() / "shared/out.cal"), kEarlierOutput);
    }
}

// A temporary's name never makes a valid path fail: an output whose path is
// close to the longest a path may be is still replaced.
TEST(CommandLine, AnOutputWithAPathCloseToTheLimit) {
    TempDir dir;
    WriteFile(dir.Work() / "prog.inp", kSource);
    std::string relative;
    int directory = ::open(dir.Work().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string component(200, 'd');
    while (relative.size() + component.size() + 1 < PATH_MAX - 40) {
        ASSERT_EQ(::mkdirat(directory, component.c_str(), 0755), 0);
        const int next = ::openat(directory, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(directory);
        directory = next;
        relative += component + "/";
    }
    const std::string last = std::string(PATH_MAX - 6 - relative.size(), 'o') + ".cal";
    relative += last;
    ASSERT_EQ(relative.size(), size_t(PATH_MAX - 2));
    const int earlier = ::openat(directory, last.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(earlier, 0);
    ASSERT_EQ(::write(earlier, kEarlierOutput.data(), kEarlierOutput.size()), ssize_t(kEarlierOutput.size()));
    ::close(earlier);
    const int null = OpenOrFail("/dev/null", O_RDWR);
    EXPECT_EQ(WaitForExit(Spawn(dir.Work(), {"prog", relative}, null, null, null)), 0);
    ::close(null);
    const int written = ::openat(directory, last.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(written, 0);
    std::string content(4096, '\0');
    content.resize(static_cast<size_t>(std::max<ssize_t>(0, ::read(written, content.data(), content.size()))));
    ::close(written);
    ::close(directory);
    EXPECT_EQ(content, kCalm);
    // A tree deeper than a path may be long: rm takes it apart relative to
    // each directory.
    EXPECT_EQ(std::system(("rm -rf '" + dir.Work().string() + "'").c_str()), 0);
}

}  // namespace
