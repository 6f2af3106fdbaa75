// The command-line cases only a Windows build has: "\" and drive letters in
// names, the device names, names beyond ASCII through UTF-16, binary standard
// streams, one file under two spellings of its name, and a file that another
// program holds open. They run against a
// Windows build named by ZIBROTAN_TEST_PROGRAM, started through
// ZIBROTAN_TEST_EMULATOR (Wine here; see command_line_harness.h).
#include <chrono>
#include <thread>

#include "command_line_harness.h"

namespace {

using namespace cli_harness;

// Every test in this fixture is skipped unless ZIBROTAN_TEST_PROGRAM is set and its value ends in
// ".exe". Only the ending is checked, and the check is case-sensitive, so a value ending in ".EXE"
// also skips.
class WindowsCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        const char* program = std::getenv("ZIBROTAN_TEST_PROGRAM");
        // The null check has to come first, because building a string_view from a null pointer is
        // undefined.
        if (program == nullptr || !std::string_view(program).ends_with(".exe")) {
            // GTEST_SKIP inside SetUp keeps the test body from running and reports the test as
            // skipped, not failed.
            GTEST_SKIP() << "ZIBROTAN_TEST_PROGRAM names no Windows build";
        }
    }
};

TEST_F(WindowsCommandLine, SeparatorsAndDrives) {
    // The .files and .written paths use forward slashes, while args, typed text and the expected
    // console keep the spelling as given. So the program must accept either separator yet show the
    // name unchanged. An entry ending in "/" with empty content is a folder that must exist. The
    // Z: row expects out.out at the top of the working folder, so it relies on Z:'s current folder
    // being that folder.
    CheckRows({
        {.id = "backslashes separate folders; the extension rule reads the last component",
         .args = {"v1.2\\prog", "v1.2\\out"},
         .files = {{"v1.2/prog.inp", kSource}},
         .console = kStart + Chosen("v1.2\\prog.inp", "v1.2\\out.out") + kTranslated,
         .written = {{"v1.2/out.out", kCalm}},
         .errors = Fault46("v1.2\\prog.inp")},
        {.id = "both separators in one name",
         .args = {"sub/dx\\prog", "sub\\nx/OUT"},
         .files = {{"sub/dx/prog.inp", kSource}, {"sub/nx/", ""}},
         .console = kStart + Chosen("sub/dx\\prog.inp", "sub\\nx/OUT.OUT") + kTranslated,
         .written = {{"sub/nx/OUT.OUT", kCalm}},
         .errors = Fault46("sub/dx\\prog.inp")},
        {.id = "a drive letter with a name relative to that drive's folder",
         .args = {"Z:prog", "Z:out"},
         .files = kProg,
         .console = kStart + Chosen("Z:prog.inp", "Z:out.out") + kTranslated,
         .written = {{"out.out", kCalm}},
         .errors = Fault46("Z:prog.inp")},
        {.id = "the file system ignores case, and the name is shown as typed",
         .args = {"PROG", "OUT"},
         .files = kProg,
         .console = kStart + Chosen("PROG.INP", "OUT.OUT") + kTranslated,
         .written = {{"OUT.OUT", kCalm}},
         .errors = Fault46("PROG.INP")},
        {.id = "a typed name with backslashes",
         .typed = "sub\\prog\nsub\\out\n",
         .files = {{"sub/prog.inp", kSource}},
         .console = kStart + kAskInput + kAskOutput + Chosen("sub\\prog.inp", "sub\\out.out") + kTranslated,
         .written = {{"sub/out.out", kCalm}},
         .errors = Fault46("sub\\prog.inp")},
    });
}

TEST_F(WindowsCommandLine, HelpAndQuotes) {
    // "/?" takes no file: the exit code of 0 and the unchanged kProg listing show that help
    // neither translates nor creates anything.
    const Outcome help = RunProgram({.args = {"/?"}, .files = kProg});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.console.starts_with("Usage: zibrotan [OPTION]... [INPUT [OUTPUT]]\r\n")) << help.console;
    // Into a file every line of it ends with CR LF, as Windows's programs
    // write there.
    size_t lineEnds = 0;
    // Every LF must have a CR just before it. Reading at - 1 cannot underflow because the output
    // starts with the usage line, so the first LF is never at index 0.
    for (size_t at = help.console.find('\n'); at != std::string::npos; at = help.console.find('\n', at + 1)) {
        EXPECT_EQ(help.console[at - 1], '\r') << help.console.substr(0, at);
        ++lineEnds;
    }
    // Requiring more than 40 line ends sets a floor on the help text's length, so a cut-off text
    // fails even when each of its lines ends correctly.
    EXPECT_GT(lineEnds, 40u);
    EXPECT_EQ(help.errors, "");
    EXPECT_EQ(help.files, kProg);
    // "/x" is rejected with exit code 2 and a message naming '/x', the same way a dash option is.
    // In the typed Explorer path the double quotes are removed and the blanks are kept. Single
    // quotes stay part of the name, which gives "'out'.out".
    CheckRows({
        {.id = "an unknown /switch is a usage error, as an unknown -x is",
         .args = {"prog", "/x", "out"},
         .files = kProg,
         .exitCode = 2,
         .errors = "zibrotan: unrecognized option '/x'\nTry 'zibrotan --help' for more information.\n"},
        {.id = "a path copied in Explorer, drive, backslashes, blanks and quotes",
         .typed = "\"Z:..\\work\\my prog.asm\"\n\"sub dir\\my out.cal\"\n",
         .files = {{"my prog.asm", kSource}, {"sub dir/", ""}},
         .console =
             kStart + kAskInput + kAskOutput + Chosen("Z:..\\work\\my prog.asm", "sub dir\\my out.cal") + kTranslated,
         .written = {{"sub dir/my out.cal", kCalm}},
         .errors = Fault46("Z:..\\work\\my prog.asm")},
        {.id = "single quotes belong to a Windows name",
         .args = {"prog"},
         .typed = "'out'\n",
         .files = kProg,
         .console = kStart + kAskOutput + Chosen("prog.inp", "'out'.out") + kTranslated,
         .written = {{"'out'.out", kCalm}},
         .errors = Fault46("prog.inp")},
    });
}

TEST_F(WindowsCommandLine, DeviceNames) {
    // earlier holds an older out.cal, so the row with NUL as the page can show that the real
    // output still replaces it with kCalm.
    const Files earlier{{"prog.inp", kSource}, {"out.cal", kEarlierOutput}};
    // NUL in any case, with an extension or under a folder opens the device, gets no added
    // extension, and adds nothing to the listing. NUL as the input yields zero lines and zero
    // errors, and an output that is only the header. "con" fails with error 9 and the output name
    // is asked for again; the typed "\n" answers that prompt. The last row treats "NUL.html" and
    // "nul" as one device and ends with exit code 1.
    CheckRows({
        {.id = "NUL as the output: no extension, nothing created",
         .args = {"prog", "NUL"},
         .files = kProg,
         .console = kStart + Chosen("prog.inp", "NUL") + kTranslated,
         .errors = Fault46("prog.inp")},
        {.id = "a device name with an extension and in a folder is the device",
         .args = {"prog", "sub\\nul.cal"},
         .files = {{"prog.inp", kSource}, {"sub/", ""}},
         .console = kStart + Chosen("prog.inp", "sub\\nul.cal") + kTranslated,
         .errors = Fault46("prog.inp")},
        {.id = "NUL as the page: nothing created, the output written",
         .args = {"--report", "nul", "prog", "out.cal"},
         .files = earlier,
         .console = kStart + Chosen("prog.inp", "out.cal") + kTranslated,
         .written = {{"out.cal", kCalm}},
         .errors = Fault46("prog.inp")},
        {.id = "NUL as the input reads nothing",
         .args = {"NUL", "out"},
         .files = kProg,
         .console = kStart + Chosen("NUL", "out.out") + "\n" + Summary(0, 0),
         .written = {{"out.out", Header(true)}}},
        {.id = "CON gets no extension; without a console it cannot be created",
         .args = {"prog", "con"},
         .typed = "\n",
         .files = kProg,
         .console = kStart + "Cannot create con: Bad file descriptor (9)\n" + kAskOutput},
        {.id = "the page and the output may not be one device",
         .args = {"--report", "NUL.html", "prog", "nul"},
         .files = kProg,
         .console = kStart,
         .exitCode = 1,
         .errors = "zibrotan: cannot create report 'NUL.html': it is the output file\n"},
    });
}

TEST_F(WindowsCommandLine, NamesBeyondAscii) {
    // "prüfung" and "日本" (Japan): both must reach the file system and the
    // console unchanged through UTF-16.
    const std::string umlaut = std::string("pr\xc3\xbc") + "fung";
    const std::string japanese = "\xe6\x97\xa5\xe6\x9c\xac";
    // The typed row joins a folder and a file name with a backslash, while .files gives the same
    // path with "/". The output name contains a blank, so a typed name is taken as one whole line.
    CheckRows({
        {.id = "from the command line",
         .args = {umlaut, japanese},
         .files = {{umlaut + ".inp", kSource}},
         .console = kStart + Chosen(umlaut + ".inp", japanese + ".out") + kTranslated,
         .written = {{japanese + ".out", kCalm}},
         .errors = Fault46(umlaut + ".inp")},
        {.id = "typed at the prompts",
         .typed = japanese + "\\" + umlaut + "\n" + umlaut + " " + japanese + "\n",
         .files = {{japanese + "/" + umlaut + ".inp", kSource}},
         .console = kStart + kAskInput + kAskOutput +
                    Chosen(japanese + "\\" + umlaut + ".inp", umlaut + " " + japanese + ".out") + kTranslated,
         .written = {{umlaut + " " + japanese + ".out", kCalm}},
         .errors = Fault46(japanese + "\\" + umlaut + ".inp")},
    });
}

TEST_F(WindowsCommandLine, PageNamedBeyondAsciiIsWritten) {
    const Outcome got = RunProgram({.args = {"--report", "\xe6\x97\xa5.html", "prog", "out.cal"}, .files = kProg});
    EXPECT_EQ(got.exitCode, 0);
    // ASSERT stops the test here if the page is missing, before .at() would throw on an absent
    // key.
    ASSERT_EQ(got.files.count("\xe6\x97\xa5.html"), 1u);
    EXPECT_TRUE(got.files.at("\xe6\x97\xa5.html").starts_with("<!DOCTYPE html>\n"));
}

// Here the console field is standard output and the errors field is standard error, since "-"
// sends the translation to standard output.
TEST_F(WindowsCommandLine, BinaryStandardStreams) {
    // Trace of the first row: "NOP\r\n", "LOOP:\n" and "L:NOP\r" are three lines, and the "\r\n"
    // that follows is a fourth, empty line. Ctrl-Z then ends the source, so "  RT X" is never read
    // and Summary(4, 0) reports no fault. When the reader of the standard-output pipe has gone,
    // the run ends with code 32.
    CheckRows({
        {.id = "CR LF, lone CR and lone LF in, CR LF out, no CR doubled; Ctrl-Z ends the source",
         .args = {"-"},
         .typed = "NOP\r\nLOOP:\nL:NOP\r\r\n\x1a  RT X\r\n",
         .console = Header(true) + "NOP\r\nLOOP:\r\nL:NOP\r\n\r\n",
         .errors = kStart + Chosen("-", "-") + "\n" + Summary(4, 0)},
        {.id = "standard output a pipe whose reader has gone",
         .typed = "prog\nout\n",
         .files = kProg,
         .exitCode = 32,
         .errors = "Runtime error 032 at WriteConsole.\n",
         .standardOutput = StandardOutput::ClosedPipe},
    });
}

TEST_F(WindowsCommandLine, OneFileUnderTwoSpellings) {
    const Files earlier{{"prog.inp", kSource}, {"keep.html", "earlier page"}, {"out.cal", kEarlierOutput}};
    // A clash with the input only refuses that output name: the message is followed by the prompt,
    // which the typed "\n" answers. A clash involving the page ends the run with exit code 1 and
    // nothing after kStart. The rows reach one file through case, ".\\", a drive letter, "..", a
    // link, and trailing dot and blank; the clash holds even when the output does not exist yet.
    CheckRows({
        {.id = "the output may not be the input: other case, backslash and dot",
         .args = {"prog.inp", ".\\PROG.INP"},
         .typed = "\n",
         .files = kProg,
         .console = kStart + "Cannot create .\\PROG.INP: it is the input file\n" + kAskOutput},
        {.id = "the output may not be the input: through a drive letter and a folder",
         .args = {"prog.inp", "Z:sub\\..\\Prog.Inp"},
         .typed = "\n",
         .files = {{"prog.inp", kSource}, {"sub/", ""}},
         .console = kStart + "Cannot create Z:sub\\..\\Prog.Inp: it is the input file\n" + kAskOutput},
        {.id = "the page may not be an existing output under another spelling",
         .args = {"--report", "OUT.CAL", "prog", ".\\out.cal"},
         .files = earlier,
         .console = kStart,
         .exitCode = 1,
         .errors = "zibrotan: cannot create report 'OUT.CAL': it is the output file\n"},
        {.id = "nor an output not made yet",
         .args = {"--report", "NEW.CAL", "prog", "sub\\..\\new.cal"},
         .files = {{"prog.inp", kSource}, {"sub/", ""}},
         .console = kStart,
         .exitCode = 1,
         .errors = "zibrotan: cannot create report 'NEW.CAL': it is the output file\n"},
        {.id = "the page may not be the input under another spelling",
         .args = {"--report", ".\\PROG.inp", "prog", "out.cal"},
         .files = earlier,
         .console = kStart,
         .exitCode = 1,
         .errors = "zibrotan: cannot create report '.\\PROG.inp': it is the input file\n"},
        {.id = "nor an output not made yet in the same folder reached through a link",
         .args = {"--report", "LINK\\New.Cal", "prog", "sub/NEW.cal"},
         .files = {{"prog.inp", kSource}, {"sub/", ""}},
         .console = kStart,
         .exitCode = 1,
         .errors = "zibrotan: cannot create report 'LINK\\New.Cal': it is the output file\n",
         .links = {{"link", "sub"}}},
        {.id = "nor one spelled with a drive letter, forward slashes, dots and blanks",
         .args = {"--report", "Z:sub/./new.cal. ", "prog", ".\\SUB\\new.cal"},
         .files = {{"prog.inp", kSource}, {"sub/", ""}},
         .console = kStart,
         .exitCode = 1,
         .errors = "zibrotan: cannot create report 'Z:sub/./new.cal. ': it is the output file\n"},
        {.id = "the page may not be standard output's file",
         .args = {"--report", "..\\STDOUT", "-"},
         .files = earlier,
         .exitCode = 1,
         .errors = kStart + "zibrotan: cannot create report '..\\STDOUT': it is the output file\n",
         .stdinFile = "prog.inp"},
    });
}

TEST_F(WindowsCommandLine, OneNewNameInTwoFoldersIsTwoFiles) {
    // Here the link leads to sub and NEW.CAL sits in the working folder. The two names differ only
    // in case but lie in different folders, so both are made.
    const Outcome got = RunProgram({.args = {"--report", "link\\new.cal", "prog", "NEW.CAL"},
                                    .files = {{"prog.inp", kSource}, {"sub/", ""}},
                                    .links = {{"link", "sub"}}});
    EXPECT_EQ(got.exitCode, 0);
    EXPECT_EQ(got.errors, Redirected(Fault46("prog.inp")));
    // Three entries are expected: prog.inp, NEW.CAL and the page under sub. The ASSERT guards the
    // .at() calls below and prints the console when it fails.
    ASSERT_EQ(got.files.size(), 3u) << got.console;
    EXPECT_EQ(got.files.at("NEW.CAL"), kCalm);
    EXPECT_TRUE(got.files.at("sub/new.cal").starts_with("<!DOCTYPE html>\n"));
}

// A file held open by another program while this lives: the Windows build's
// holder (tests/hold_file.cpp, in the tests folder beside zibrotan.exe),
// which shares reading and writing but not deletion, as many editors and
// viewers do.
class HeldFile {
public:
    // The constructor starts the holder with the file's name and waits until the holder says it
    // holds that file, or until it gives up.
    HeldFile(const fs::path& dir, const std::string& name) {
        std::vector<std::string> words = ProgramCommand();
        // The last word of the program command is the build's path. It is replaced with the holder
        // sitting in the tests folder beside it, and any earlier words, such as an emulator, are
        // kept.
        words.back() = (fs::path(words.back()).parent_path() / "tests" / "zibrotan_hold_file.exe").string();
        words.push_back(name);
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        int toHolder[2];
        int fromHolder[2];
        // O_CLOEXEC keeps these pipe ends out of any other program this test starts. dup2 clears
        // that flag on the copies, so the holder's standard input and output survive execvp.
        if (::pipe2(toHolder, O_CLOEXEC) != 0 || ::pipe2(fromHolder, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // In the child, _exit is used instead of exit so that the parent's copied buffers and
            // gtest's exit handlers are not run twice. Exit code 126 marks a failed setup and 127
            // a failed exec.
            if (::dup2(toHolder[0], 0) < 0 || ::dup2(fromHolder[1], 1) < 0 || ::chdir(dir.c_str()) != 0) _exit(126);
            ::execvp(argv[0], argv.data());
            _exit(127);
        }
        ::close(toHolder[0]);
        ::close(fromHolder[1]);
        // release_ is the write end of the holder's standard input. Closing it in the destructor
        // gives the holder end of input.
        release_ = toHolder[1];
        // "held" and a line end once it holds the file; nothing when it cannot.
        std::string said;
        // The loop reads one byte at a time and stops at five bytes, the length of "held\n". A
        // 30-second silence, an error or end of data ends it early, with fewer bytes.
        pollfd ready{fromHolder[0], POLLIN, 0};
        char c = 0;
        while (said.size() < 5 && ::poll(&ready, 1, 30000) > 0 && ::read(fromHolder[0], &c, 1) == 1) said += c;
        ::close(fromHolder[0]);
        // Only the exact reply "held\n" counts. Anything else leaves Held() false, and the callers
        // assert on that before they run the program.
        held_ = said == "held\n";
    }
    // The input is closed before waiting, so a holder that reads until end of input can finish;
    // WaitForExit then reaps it.
    ~HeldFile() {
        ::close(release_);
        WaitForExit(pid_);
    }
    // A copy would close the same descriptor and wait on the same process a second time.
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool Held() const { return held_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

// A file that cannot be renamed over while it is held is refused before
// anything is translated, as any output or page that cannot be made is. Held
// only once the run has chosen it, it is found so before anything is put in
// place: every earlier file stays as it was, and neither a temporary nor a
// second name of the earlier file is left behind.
TEST_F(WindowsCommandLine, AFileHeldOpenByAnotherProgram) {
    // held.cal is the file the holder keeps open. p.html is an earlier page that a run may have to
    // give back.
    const Files earlier{{"prog.inp", kSource}, {"held.cal", kEarlierOutput}, {"p.html", "earlier page"}};
    struct Case {
        const char* id;
        std::vector<std::string> args;
        std::string typed;
        std::string console;
        std::string errors;
        int exitCode;
        Files written;
    };
    // If the held file is the output named on the command line, the program reports error 13 and
    // asks again; "out" then gives out.out. If the held file is the page, the run ends with exit
    // code 1 and writes nothing.
    const Case cases[] = {
        {"the output, named on the command line: the next name is asked for",
         {"prog", "held.cal"},
         "out\n",
         kStart + "Cannot create held.cal: Permission denied (13)\n" + kAskOutput + Chosen("prog.inp", "out.out") +
             kTranslated,
         Fault46("prog.inp"),
         0,
         {{"out.out", kCalm}}},
        {"the page: the run ends",
         {"--report", "held.cal", "prog", "out.cal"},
         "",
         kStart,
         "zibrotan: cannot create report 'held.cal': Permission denied (13)\n",
         1,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Each case gets a fresh folder, so files one case makes cannot affect the next.
        TempDir dir;
        dir.Populate(earlier, {});
        // typed, stdout and stderr are written to the root rather than the working folder.
        // dir.Listing() is compared with earlier, so those three files must not show up in it.
        WriteFile(dir.Root() / "typed", c.typed);
        // held is declared before the program is spawned and lives until the end of the iteration.
        // The file is therefore held for the whole run and released before the next case.
        const HeldFile held(dir.Work(), "held.cal");
        ASSERT_TRUE(held.Held());
        const int in = OpenOrFail((dir.Root() / "typed").c_str(), O_RDONLY);
        const int out = OpenOrFail((dir.Root() / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC);
        const int err = OpenOrFail((dir.Root() / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC);
        const int exitCode = WaitForExit(Spawn(dir.Work(), c.args, in, out, err));
        ::close(in);
        ::close(out);
        ::close(err);
        // Expected files are the earlier ones with each written file laid over them. The held file
        // itself is left unchanged.
        Files expected = earlier;
        for (const auto& [name, content] : c.written) expected[name] = content;
        EXPECT_EQ(ReadFile(dir.Root() / "stdout"), Redirected(c.console));
        EXPECT_EQ(ReadFile(dir.Root() / "stderr"), Redirected(c.errors));
        EXPECT_EQ(exitCode, c.exitCode);
        EXPECT_EQ(dir.Listing(), expected);
    }
    {
        SCOPED_TRACE("held once the run has chosen it, while the source is still read: the earlier page comes back");
        TempDir dir;
        dir.Populate(earlier, {});
        int source[2];
        // Feeding the source through a pipe lets the test decide when the run may finish reading.
        if (::pipe2(source, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        const int out = OpenOrFail((dir.Root() / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC);
        const int err = OpenOrFail((dir.Root() / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC);
        // The output is the file that will be held, and p.html is the page that must come back.
        const pid_t pid = Spawn(dir.Work(), {"--report", "p.html", "-", "held.cal"}, source[0], out, err);
        ::close(source[0]);
        ::close(out);
        ::close(err);
        // Only the first line is sent now, so the run is still reading the source when the file
        // becomes held.
        const std::string firstLine = "  NOP\r\n";
        ASSERT_EQ(::write(source[1], firstLine.data(), firstLine.size()), static_cast<ssize_t>(firstLine.size()));
        // The names are shown once both files are made ready, before the
        // source is translated.
        const std::string chosen = Redirected(kStart + Chosen("-", "held.cal"));
        // The loop polls every 100 ms, up to 300 times (30 s), until standard output holds exactly
        // the chosen names.
        for (int waited = 0; waited < 300 && ReadFile(dir.Root() / "stdout") != chosen; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_EQ(ReadFile(dir.Root() / "stdout"), chosen);
        // The file is held only after the names appear, that is, after the program has already
        // prepared both files.
        const HeldFile held(dir.Work(), "held.cal");
        ASSERT_TRUE(held.Held());
        // "RT X" causes fault 46, which is checked on standard error as Fault46("-").
        const std::string rest = "  RT X\r\n";
        ASSERT_EQ(::write(source[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
        ::close(source[1]);
        EXPECT_EQ(WaitForExit(pid), 13);  // EACCES
        // The translation itself finishes. The failure comes only when held.cal is to be put in
        // place.
        EXPECT_EQ(ReadFile(dir.Root() / "stdout"),
                  chosen + Redirected(kTranslated + "Cannot put held.cal in place: Permission denied (13)\n"));
        EXPECT_EQ(ReadFile(dir.Root() / "stderr"), Redirected(Fault46("-")));
        // The listing equal to earlier shows that p.html holds its earlier content again, held.cal
        // is untouched, and no temporary file or extra name remains.
        EXPECT_EQ(dir.Listing(), earlier);
    }
}

TEST_F(WindowsCommandLine, FolderNamesAndStandardOutput) {
    // An output name ending in a backslash fails with error 21, and the program asks again; the
    // typed "\n" answers that prompt.
    CheckRows({
        {.id = "an output name ending in a backslash is refused, not given a hidden name in it",
         .args = {"prog", "examples\\"},
         .typed = "\n",
         .files = {{"prog.inp", kSource}, {"examples/", ""}},
         .console = kStart + "Cannot create examples\\: Is a directory (21)\n" + kAskOutput},
    });
    // Standard output as the page, by its file's name or as "-": written
    // through its handle, the console on standard error.
    for (const char* page : {"..\\STDOUT", "-"}) {
        SCOPED_TRACE(page);
        const Outcome got = RunProgram({.args = {"--report", page, "prog", "out.cal"}, .files = kProg});
        EXPECT_EQ(got.exitCode, 0);
        EXPECT_TRUE(got.console.starts_with("<!DOCTYPE html>\n")) << got.console.substr(0, 200);
        // Since the page takes standard output, all console text goes to standard error, with the
        // fault report coming before kTranslated.
        EXPECT_EQ(got.errors, Redirected(kStart + Chosen("prog.inp", "out.cal") + Fault46("prog.inp") + kTranslated));
        EXPECT_EQ(got.files, (Files{{"prog.inp", kSource}, {"out.cal", kCalm}}));
    }
}

}  // namespace
