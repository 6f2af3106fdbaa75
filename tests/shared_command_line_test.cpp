// The command-line cases every system shares: names and options, the
// standard streams, diagnostics and exit codes, the prompts, the console, the
// page and the files a stopped run leaves. They run against this build's
// program, and against another system's build through the same harness when
// ZIBROTAN_TEST_PROGRAM names it (see command_line_harness.h).
#include <linux/fs.h>
#include <sys/ioctl.h>

#include "command_line_harness.h"

namespace {

using namespace cli_harness;

// Names and options from the command line ---------------------------------------

TEST(SharedCommandLine, NamesAndOptions) {
    // A 100-character base name, well past 80, so the last row shows that names are neither cut
    // nor refused: the input becomes 104 characters with ".inp", and the output 104 with ".out".
    const std::string longName(100, 'p');
    // Each row starts from its files, runs the program with its arguments, and compares the
    // console, standard error and written files. The source is the same in every row, so the same
    // Fault46 diagnostic comes back naming the input as chosen. The extension's case follows the
    // name: "PROG" gives ".INP"/".OUT", and one capital in "Prog" is enough. A dot counts only in
    // the last path part, so "v1.2/prog" still gets ".inp". For "./out" the written key is plain
    // "out.out", while the console keeps "./out.out".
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
    });
}

// Each usage error gives exit code 2, then its one-line message and the hint line. An unknown "-x"
// is reported even though "--help" follows it. The "--version" row lists no written file although
// both names are given, so the version line is printed in place of a translation.
TEST(SharedCommandLine, UsageErrors) {
    // Shared by every row that expects exit code 2; ReportThatCannotBeMade builds the same text
    // again for its own usage errors.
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

// Help is given for both spellings even with an input and an output around the option, and nothing
// is translated.
TEST(SharedCommandLine, Help) {
    for (const char* option : {"-h", "--help"}) {
        SCOPED_TRACE(option);
        // The option sits between the two names, so a complete set of names does not stop help
        // from being shown.
        const Outcome got = RunProgram({.args = {"prog", option, "out"}, .files = kProg});
        EXPECT_EQ(got.exitCode, 0);
        EXPECT_EQ(got.errors, "");
        // Comparing the whole listing with kProg proves that out.out was never created and that
        // the source was not touched.
        EXPECT_EQ(got.files, kProg);  // nothing opened or created
        // Only the usage line is pinned at the start; the rest is checked by fragments below, so
        // other help wording can change without breaking this test.
        EXPECT_TRUE(got.console.starts_with(Redirected("Usage: zibrotan [OPTION]... [INPUT [OUTPUT]]\n")))
            << got.console;
        // Each fragment must appear somewhere in the help, in any order; "  3      --strict"
        // checks that the exit-code list names --strict beside code 3.
        for (const char* part : {"/D, --echo", "/N, --no-data-size", "-w, --no-warnings", "--strict", "-h, --help",
                                 "--version", "standard input", "standard output", "NO_COLOR",
                                 "Exit codes:", "  3      --strict", "zibrotan prog.asm prog.cal"}) {
            EXPECT_NE(got.console.find(part), std::string::npos) << part;
        }
    }
}

// "-" for the standard streams ---------------------------------------------------

TEST(SharedCommandLine, StandardStreams) {
    // With "-" for both names, the translation takes standard output. So in the filter row, this
    // start text, the diagnostic and the closing line are all expected on standard error.
    const std::string consoleOf = kStart + Chosen("-", "-");
    // Whichever standard stream is not carrying data carries the console. In the last two rows the
    // source comes from standard input, so an output that cannot be created ends the run with exit
    // 1 rather than a new prompt; the typed "out" line is never read as an answer.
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
        {.id = "source on standard input, an output that cannot be created: no answer is read",
         .args = {"-", "nodir/out"},
         .typed = "out\n",
         .console = kStart + "Cannot create nodir/out.out: No such file or directory (2)\n",
         .exitCode = 1},
        {.id = "source on standard input, the output is the input itself",
         .args = {"-", "prog.asm"},
         .files = {{"prog.asm", kSource}},
         .console = kStart + "Cannot create prog.asm: it is the input file\n",
         .exitCode = 1,
         .stdinFile = "prog.asm"},
    });
}

// Diagnostics, warnings and --strict ----------------------------------------------

const std::string kExample = ReadFile(fs::path(ZIBROTAN_EXAMPLES_DIR) / "thermostat.asm");
// The example source and its expected translation are read once, when the test program starts,
// from the examples directory fixed at build time.
const std::string kExampleCalm = ReadFile(fs::path(ZIBROTAN_EXAMPLES_DIR) / "thermostat.cal");
// The five errors the example gives, in source order, each with line and column.
// DiagnosticsAndExitCodes expects a summary of 5 errors, matching this count.
const std::string kExampleErrors =
    "prog.asm:390:8: error: end of statement expected [46]\n"   // LAI with two operands
    "prog.asm:392:11: error: comma expected [42]\n"             // ANP without its comma
    "prog.asm:394:16: error: end of statement expected [46]\n"  // a data list: the quote after a string
    "prog.asm:396:9: error: end of statement expected [46]\n"   // EQU after a word left as written
    "prog.asm:398:8: error: quote at the end of the line [2]\n";
const std::string kExampleWarning = "prog.asm:396:4: warning: 'SIZE' is not a uPD7508 mnemonic; left as written\n";

TEST(SharedCommandLine, DiagnosticsAndExitCodes) {
    // The example as the only input file. Several rows share it, and it is recognized again below
    // to check the full translation.
    const Files example{{"prog.asm", kExample}};
    // The warning goes just before the 396:9 error, so diagnostics are expected in order of line,
    // then column. The prefix up to that error holds the first three errors, then comes the
    // warning, then the last two errors.
    const std::string withWarning = kExampleErrors.substr(0, kExampleErrors.find("prog.asm:396:9")) + kExampleWarning +
                                    kExampleErrors.substr(kExampleErrors.find("prog.asm:396:9"));
    // These rows use their own table rather than CheckRows, because they compare only standard
    // error, the exit code and out.cal, not the console.
    struct Case {
        const char* id;
        std::vector<std::string> args;
        Files files;
        std::string errors;
        int exitCode;
    };
    // The example rows exit 0 despite five errors unless --strict is given, which makes the code
    // 3. The last row shows that a warning alone does not make --strict fail.
    const Case cases[] = {
        {"every fault with line and column in the source, and the word left as written",
         {"prog.asm", "out.cal"},
         example,
         withWarning,
         0},
        {"-w drops the warning, not the errors", {"-w", "prog.asm", "out.cal"}, example, kExampleErrors, 0},
        {"--no-warnings", {"prog.asm", "out.cal", "--no-warnings"}, example, kExampleErrors, 0},
        {"--strict with faulty lines: exit code 3 after the whole output",
         {"--strict", "prog.asm", "out.cal"},
         example,
         withWarning,
         3},
        {"--strict without a fault", {"--strict", "prog.asm", "out.cal"}, {{"prog.asm", "  NOP\r\n"}}, "", 0},
        {"a word left as written alone does not make --strict fail",
         {"--strict", "prog.asm", "out.cal"},
         {{"prog.asm", "  cpu\r\n"}},
         "prog.asm:1:3: warning: 'cpu' is not a uPD7508 mnemonic; left as written\n",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const Outcome got = RunProgram({.args = c.args, .files = c.files});
        // Expected diagnostics pass through Redirected, just as console text does elsewhere.
        EXPECT_EQ(got.errors, Redirected(c.errors));
        EXPECT_EQ(got.exitCode, c.exitCode);
        // out.cal must exist in every case, including the --strict run that exits 3; the ASSERT
        // stops the test before at() could throw.
        ASSERT_EQ(got.files.count("out.cal"), 1u);
        // Only the example has a stored full translation and summary; the one-line sources are
        // checked for diagnostics and exit code alone.
        if (c.files.at("prog.asm") == kExample) {
            EXPECT_EQ(got.files.at("out.cal"), kExampleCalm);
            // 400 source lines and 5 errors: the warning is not counted among the errors.
            EXPECT_TRUE(got.console.ends_with(Redirected("Source lines / errors: 400 / 5\n")));
        }
    }
}

// A diagnostic copies no byte of the source but an identifier's.
TEST(SharedCommandLine, DiagnosticsCopyNoControlBytes) {
    // The first line holds an escape sequence after "zz"; the second starts with an escape
    // sequence closed by a BEL byte. None of these bytes may reach the expected text.
    const Outcome got =
        RunProgram({.args = {"prog.asm", "out.cal"}, .files = {{"prog.asm", "  zz\x1b[31m y\r\n\x1b]0;t\x07 RT\r\n"}}});
    EXPECT_EQ(got.errors, Redirected("prog.asm:1:3: warning: 'zz' is not a uPD7508 mnemonic; left as written\n"
                                     "prog.asm:1:5: error: end of statement expected [46]\n"
                                     "prog.asm:2:1: error: end of statement expected [46]\n"));
}

// A line longer than the 254 characters kept: cut as ever, and warned of.
TEST(SharedCommandLine, LongLinesAreWarnedOf) {
    // 2 + 298 = 300 characters, which is 46 more than the 254 that are kept.
    const std::string comment = "; " + std::string(298, 'x');
    const Files files{{"prog.inp", comment + "\r\n\tNOP\r\n"}};
    // The output keeps the first 254 characters of the long line and the NOP line whole.
    const std::string calm = Header(true) + comment.substr(0, 254) + "\r\n\tNOP\r\n";
    // Two source lines and no fault. All three rows expect this same console, since cutting a line
    // is only a warning.
    const std::string console = kStart + Chosen("prog.inp", "out.out") + "\n" + Summary(2, 0);
    // Column 255 in the warning is the first dropped character. The last row uses exactly 254
    // characters; it gives the same output and lists no standard error.
    CheckRows({
        {.id = "a line of 300 characters",
         .args = {"prog", "out"},
         .files = files,
         .console = console,
         .written = {{"out.out", calm}},
         .errors = "prog.inp:1:255: warning: line longer than 254 characters; the rest is dropped\n"},
        {.id = "-w drops the warning",
         .args = {"-w", "prog", "out"},
         .files = files,
         .console = console,
         .written = {{"out.out", calm}}},
        {.id = "a line of 254 characters is whole",
         .args = {"prog", "out"},
         .files = {{"prog.inp", comment.substr(0, 254) + "\r\n\tNOP\r\n"}},
         .console = console,
         .written = {{"out.out", calm}}},
    });
}

// Encodings: a UTF-8 mark passed over and kept; UTF-16 and UTF-32 refused
// before any file is made.
TEST(SharedCommandLine, Encodings) {
    const std::string mark = "\xEF\xBB\xBF";
    // Builds the expected refusal from a file name (or "-") and an encoding name.
    const auto refusal = [](const std::string& name, const std::string& encoding) {
        return "zibrotan: cannot translate '" + name + "': it is " + encoding +
               " text; save it as ASCII or UTF-8 and try again (in Notepad: Save As, Encoding \"UTF-8\" or "
               "\"ANSI\"; in PowerShell: Out-File -Encoding utf8)\n";
    };
    // The length is given because the literal holds NUL bytes, which would end a string built from
    // a plain character pointer. The UTF-32 strings below give a length of 8 for the same reason.
    const std::string utf16le("\xFF\xFE\tN\0O\0P\0\r\0\n\0", 12);
    const std::string utf16be("\xFE\xFF\0\tN\0O\0P\0\r\0\n", 12);
    const std::string utf32le("\xFF\xFE\0\0\t\0\0\0", 8);
    const std::string utf32be("\0\0\xFE\xFF\0\0\0\t", 8);
    // An earlier output and an earlier page that the refused runs must leave unchanged.
    const Files earlier{{"out.out", kEarlierOutput}, {"p.html", "earlier page"}};
    // Copies those earlier files and adds the source, so each row starts with the output and the
    // page already present.
    const auto with = [&](const std::string& source) {
        Files files = earlier;
        files["prog.inp"] = source;
        return files;
    };
    // Every refusal exits 1. A UTF-32 input is refused once its name is known, whether given or
    // typed, but before the output name is asked. The standard-input row puts the start text on
    // standard error, as in any "-" filter run.
    CheckRows({
        {.id = "a UTF-8 mark: line 1 as without it, the mark kept at the start of the output",
         .args = {"prog", "out"},
         .files = {{"prog.inp", mark + kSource}},
         .console = kStart + Chosen("prog.inp", "out.out") + kTranslated,
         .written = {{"out.out", mark + kCalm}},
         .errors = Fault46("prog.inp")},
        {.id = "UTF-16 little-endian, with a page: neither the output nor the page is touched",
         .args = {"--report", "p.html", "prog", "out"},
         .files = with(utf16le),
         .console = kStart,
         .exitCode = 1,
         .errors = refusal("prog.inp", "UTF-16 (little-endian)")},
        {.id = "UTF-16 big-endian on standard input, the console on standard error",
         .args = {"-"},
         .typed = utf16be,
         .exitCode = 1,
         .errors = kStart + refusal("-", "UTF-16 (big-endian)")},
        {.id = "UTF-32 little-endian: refused before the output's name is asked",
         .args = {"prog"},
         .files = with(utf32le),
         .console = kStart,
         .exitCode = 1,
         .errors = refusal("prog.inp", "UTF-32 (little-endian)")},
        {.id = "UTF-32 big-endian, its name typed",
         .typed = "prog\n",
         .files = with(utf32be),
         .console = kStart + kAskInput,
         .exitCode = 1,
         .errors = refusal("prog.inp", "UTF-32 (big-endian)")},
    });
}

// Names that can only be directories ---------------------------------------------

TEST(SharedCommandLine, DirectoryNames) {
    // A name ending in a separator is refused as a directory whether or not that directory exists,
    // and the output name is asked again; the typed empty line then ends the run. A page naming a
    // directory is not asked again: the run exits 1 with the message on standard error.
    CheckRows({
        {.id = "an output name ending in a separator is refused, not given a hidden name in it",
         .args = {"prog", "build/"},
         .typed = "\n",
         .files = {{"prog.inp", kSource}, {"build/", ""}},
         .console = kStart + "Cannot create build/: Is a directory (21)\n" + kAskOutput},
        {.id = "the same for a directory that does not exist",
         .args = {"prog", "nodir/"},
         .typed = "\n",
         .files = kProg,
         .console = kStart + "Cannot create nodir/: Is a directory (21)\n" + kAskOutput},
        {.id = "an output that names a directory after the extension rule",
         .args = {"prog", "out"},
         .typed = "\n",
         .files = {{"prog.inp", kSource}, {"out.out/", ""}},
         .console = kStart + "Cannot create out.out: Is a directory (21)\n" + kAskOutput},
        {.id = "a page that names a directory",
         .args = {"--report", "pages/", "prog", "out"},
         .files = {{"prog.inp", kSource}, {"pages/", ""}},
         .console = kStart,
         .exitCode = 1,
         .errors = "zibrotan: cannot create report 'pages/': Is a directory (21)\n"},
    });
}

// The prompts: names typed, refused, given up -----------------------------------

TEST(SharedCommandLine, Prompts) {
    // Each refused name brings a new prompt of the same kind. An empty answer gives up and the row
    // lists no exit code, while end of standard input prints a line end after the prompt and exits
    // 1. In the NUL row the typed text is 24 bytes and the expected messages are 21 and 18 bytes,
    // with their lengths given because they hold NULs; each refused answer is shown as typed,
    // before kNoNul. The last row takes the unterminated "prog" as the input name, then meets end
    // of input at the output prompt.
    CheckRows({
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
         .console = kStart + "Cannot open missing.inp: No such file or directory (2)\n" + kAskInput +
                    Chosen("prog.inp", "out.out") + kTranslated,
         .written = {{"out.out", kCalm}},
         .errors = Fault46("prog.inp")},
        {.id = "a directory as input cannot be opened",
         .args = {"data.d", "out"},
         .typed = "prog\n",
         .files = {{"prog.inp", kSource}, {"data.d/", ""}},
         .console = kStart + "Cannot open data.d: Is a directory (21)\n" + kAskInput + Chosen("prog.inp", "out.out") +
                    kTranslated,
         .written = {{"out.out", kCalm}},
         .errors = Fault46("prog.inp")},
        {.id = "Cannot create in a missing directory, then a typed name",
         .args = {"prog", "nodir/out"},
         .typed = "out\n",
         .files = kProg,
         .console = kStart + "Cannot create nodir/out.out: No such file or directory (2)\n" + kAskOutput +
                    Chosen("prog.inp", "out.out") + kTranslated,
         .written = {{"out.out", kCalm}},
         .errors = Fault46("prog.inp")},
        {.id = "the output may not be the input",
         .args = {"prog.inp", "prog.inp"},
         .typed = "\n",
         .files = kProg,
         .console = kStart + "Cannot create prog.inp: it is the input file\n" + kAskOutput},
        {.id = "the output may not be the input under another path",
         .args = {"prog"},
         .typed = "./prog.inp\nout\n",
         .files = kProg,
         .console = kStart + kAskOutput + "Cannot create ./prog.inp: it is the input file\n" + kAskOutput +
                    Chosen("prog.inp", "out.out") + kTranslated,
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
         .console = kStart + "Cannot open missing.inp: No such file or directory (2)\n" + kAskInput + "\n",
         .exitCode = 1},
        {.id = "no name holds a NUL: an answer with one is refused, and the next asked for",
         .typed = std::string("prog\0.inp\nprog\nout\0\nout\n", 24),
         .files = kProg,
         .console = kStart + kAskInput + std::string("Cannot open prog\0.inp", 21) + kNoNul + kAskInput + kAskOutput +
                    std::string("Cannot create out\0", 18) + kNoNul + kAskOutput + Chosen("prog.inp", "out.out") +
                    kTranslated,
         .written = {{"out.out", kCalm}},
         .errors = Fault46("prog.inp")},
        {.id = "a last typed line without line end is a name",
         .typed = "prog",
         .files = kProg,
         .console = kStart + kAskInput + kAskOutput + "\n",
         .exitCode = 1},
    });
}

// Quoted answers are unwrapped: the name inside the quotes is used, blanks and all.
TEST(SharedCommandLine, QuotedAnswers) {
    // A path pasted or dragged into a console window comes in quotes; the
    // name is what is inside them, blanks included.
    const Files files{{"my prog.inp", kSource}, {"sub dir/", ""}};
    // The "sub dir/" entry is the folder the first row's output goes into. In the second row the
    // blanks around the quotes are dropped, and "my prog.inp", which already has an extension, is
    // used unchanged.
    CheckRows({
        {.id = "both prompts, each answer wholly in double quotes",
         .typed = "\"my prog\"\n\"sub dir/my out\"\n",
         .files = files,
         .console = kStart + kAskInput + kAskOutput + Chosen("my prog.inp", "sub dir/my out.out") + kTranslated,
         .written = {{"sub dir/my out.out", kCalm}},
         .errors = Fault46("my prog.inp")},
        {.id = "after a name that failed; blanks around the quotes go",
         .args = {"missing"},
         .typed = " \"my prog.inp\"  \n\"out\"\n",
         .files = files,
         .console = kStart + "Cannot open missing.inp: No such file or directory (2)\n" + kAskInput + kAskOutput +
                    Chosen("my prog.inp", "out.out") + kTranslated,
         .written = {{"out.out", kCalm}},
         .errors = Fault46("my prog.inp")},
    });
}

// A person typing at a terminal sees every prompt; with no terminal to show
// one, nothing is asked. (Answers fed by a script keep the prompts on
// standard output: the rows above.)
TEST(SharedCommandLine, PromptsWhereThePersonLooks) {
    {
        // Standard output goes to a file while standard error is a terminal, so the prompt must
        // reach the terminal and not the file.
        SCOPED_TRACE("standard output in a file: the prompt and its message on the terminal of standard error");
        const TerminalOutcome got = RunOnTerminal({"missing", "out"}, kProg, "prog\r\n", "(.INP):", true);
        // The file on standard output keeps only the start, the chosen names and the closing line;
        // the refusal and the prompt are not in it.
        EXPECT_EQ(got.console, Redirected(kStart + Chosen("prog.inp", "out.out") + kTranslated));
        // (A console under Wine draws the prompt's closing blanks as a cursor move.)
        EXPECT_TRUE(
            got.terminal.starts_with("Cannot open missing.inp: No such file or directory (2)\nInput filename (.INP):"))
            << got.terminal;
        // The diagnostic reaches the terminal too, since standard error is the terminal here.
        EXPECT_NE(got.terminal.find(Fault46("prog.inp")), std::string::npos) << got.terminal;
        EXPECT_EQ(got.exitCode, 0);
        // The typed answer was used: out.out exists and the run exits 0.
        EXPECT_EQ(got.files.count("out.out"), 1u);
    }
    // Written in place of the prompt when no terminal could show it; the run then ends with exit
    // 1.
    const std::string notAsked = "Input filename (.INP): not asked, as no terminal would show the question\n";
    {
        SCOPED_TRACE("neither output a terminal: a name that fails ends the run");
        // No answer is typed and there is no terminal, so the failed input name is not followed by
        // a question.
        const TerminalOutcome got = RunOnTerminal({"missing", "out"}, kProg, "", "", false);
        EXPECT_EQ(got.console,
                  Redirected(kStart + "Cannot open missing.inp: No such file or directory (2)\n" + notAsked));
        // Nothing reached a terminal, and nothing reached standard error.
        EXPECT_EQ(got.terminal, "");
        EXPECT_EQ(got.errors, "");
        EXPECT_EQ(got.exitCode, 1);
        // The listing still equals kProg, so no output file was created.
        EXPECT_EQ(got.files, kProg);
    }
    {
        SCOPED_TRACE("neither output a terminal: no name is asked for");
        // With no arguments the input name would be asked first, so the notice comes straight
        // after the start text.
        const TerminalOutcome got = RunOnTerminal({}, kProg, "", "", false);
        EXPECT_EQ(got.console, Redirected(kStart + notAsked));
        EXPECT_EQ(got.exitCode, 1);
        EXPECT_EQ(got.files, kProg);
    }
}

// Reading the source, progress and summary -------------------------------------

TEST(SharedCommandLine, TranslationConsole) {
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
         .written = {{"out.out",
                      Header(true) + Repeated("NOP\r\n", 149) + "  RET X\r\n      ^ 46\r\n" + Repeated("NOP\r\n", 50)}},
         .errors = Fault46("prog.inp", 150)},
        {.id = "/D echoes every line and shows no stars",
         .args = {"prog", "out", "/d"},
         .files = {{"prog.inp", Repeated("NOP\r\n", 100)}},
         .console = kStart + Chosen("prog.inp", "out.out") + Repeated("NOP\n", 100) + "\n" + Summary(100, 0),
         .written = {{"out.out", Header(true) + Repeated("NOP\r\n", 100)}}},
    });
}

TEST(SharedCommandLine, CountsDoNotWrap) {
    // More faulty lines than a 16-bit signed counter holds, more lines than an
    // unsigned one does. Under /D there are no stars, so the transcript is
    // simply the echo with a fault report after each "$".
    constexpr int kFaulty = 40000;
    // 40000 faulty lines exceed 32767, and the 70000 lines in all exceed 65535, so a wrapped
    // counter would show in the Summary line.
    constexpr int kPlain = 30000;
    // Every "$" line is faulty at column 1, and all of them come before the plain lines.
    const std::string source = Repeated("$\n", kFaulty) + Repeated("NOP\n", kPlain);
    std::string faults;
    for (int line = 1; line <= kFaulty; ++line) faults += Fault46("prog.inp", line, 1);
    // Each "$" appears twice on the console, as the echo and as the fault report's copy, followed
    // by the caret line. The output holds the line and its caret, each ending in CR LF.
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

// The review page -----------------------------------------------------------------

// The rows of a page in order: the ids of its <tr id="L..."> elements.
std::vector<std::string> PageRows(const std::string& page) {
    std::vector<std::string> rows;
    // Each search starts one past the last match, so every "<tr id=\"" is found exactly once, in
    // page order.
    for (size_t at = page.find("<tr id=\""); at != std::string::npos; at = page.find("<tr id=\"", at + 1)) {
        // The id starts 8 characters on, just after the opening text, and runs to the next quote:
        // "<tr id=\"L12\" class=\"f\">" gives "L12".
        rows.push_back(page.substr(at + 8, page.find('"', at + 8) - at - 8));
    }
    return rows;
}

// With two names the second is the output, as it always was; but an existing
// second name that holds something other than a translation (a second source
// met there by "zibrotan *.asm") is left as it is, unless --force.
TEST(SharedCommandLine, ASecondNameThatIsNoTranslationIsKept) {
    // A second source: it is not a translation, so it must stay as it is unless --force is given.
    const std::string second = "; the second source\r\n\tNOP\r\n";
    // Two lines on standard error, exit 1, and only the start text on the console: nothing is
    // translated.
    const std::string kept =
        "zibrotan: b.asm exists and is not a CALM translation; it is left as it is\n"
        "zibrotan: --force replaces it; each source is translated on its own, as in "
        "'zibrotan a.asm a.cal'\n";
    // The console of a run that replaces b.asm with the translation of a.asm.
    const std::string translated = kStart + Chosen("a.asm", "b.asm") + kTranslated;
    // The first and third rows share the refusal, and with --report no page is left behind. An
    // earlier translation, the same after a byte-order mark, and an empty file are all replaced
    // without --force.
    CheckRows({
        {.id = "two sources: the second is kept",
         .args = {"a.asm", "b.asm"},
         .files = {{"a.asm", kSource}, {"b.asm", second}},
         .console = kStart,
         .exitCode = 1,
         .errors = kept},
        {.id = "--force replaces it",
         .args = {"--force", "a.asm", "b.asm"},
         .files = {{"a.asm", kSource}, {"b.asm", second}},
         .console = translated,
         .written = {{"b.asm", kCalm}},
         .errors = Fault46("a.asm")},
        {.id = "the page made before is not left behind",
         .args = {"--report", "a.html", "a.asm", "b.asm"},
         .files = {{"a.asm", kSource}, {"b.asm", second}},
         .console = kStart,
         .exitCode = 1,
         .errors = kept},
        {.id = "an earlier translation is replaced",
         .args = {"a.asm", "b.asm"},
         .files = {{"a.asm", kSource}, {"b.asm", kEarlierOutput}},
         .console = translated,
         .written = {{"b.asm", kCalm}},
         .errors = Fault46("a.asm")},
        {.id = "an earlier translation after a byte-order mark is replaced",
         .args = {"a.asm", "b.asm"},
         .files = {{"a.asm", kSource}, {"b.asm", "\xEF\xBB\xBF" + kEarlierOutput}},
         .console = translated,
         .written = {{"b.asm", kCalm}},
         .errors = Fault46("a.asm")},
        {.id = "an empty file is replaced",
         .args = {"a.asm", "b.asm"},
         .files = {{"a.asm", kSource}, {"b.asm", ""}},
         .console = translated,
         .written = {{"b.asm", kCalm}},
         .errors = Fault46("a.asm")},
    });
}

TEST(SharedCommandLine, ReportBesideAnUnchangedOutput) {
    // 3000 lines: the rows outgrow their buffer and go on in a scratch file
    // beside the page, which must not stay behind.
    const std::string source = Repeated("\tLAI\t0FH\t; load\r\n", 2999) + "  RT X\r\n";
    const Files files{{"prog.inp", source}, {"pages/", ""}};
    // The same run without a page serves as the reference: adding the page must change nothing
    // else.
    const Outcome plain = RunProgram({.args = {"prog", "out"}, .files = files});
    for (const std::vector<std::string>& option :
         {std::vector<std::string>{"--report", "pages/prog.html"}, {"--report=pages/prog.html"}}) {
        SCOPED_TRACE(option[0]);
        std::vector<std::string> args = option;
        // The names follow the option, so the arguments end with "prog" and "out".
        args.insert(args.end(), {"prog", "out"});
        const Outcome got = RunProgram({.args = args, .files = files});
        EXPECT_EQ(got.console, plain.console);
        EXPECT_EQ(got.errors, plain.errors);
        EXPECT_EQ(got.exitCode, 0);
        ASSERT_EQ(got.files.count("out.out"), 1u);
        // The output matches, byte for byte, what the plain run wrote.
        EXPECT_EQ(got.files.at("out.out"), plain.files.at("out.out"));
        EXPECT_EQ(got.files.size(), 3u);  // the source, the output and the page, nothing else
        // The ASSERT makes sure the reference taken next points to an existing entry.
        ASSERT_EQ(got.files.count("pages/prog.html"), 1u);
        const std::string& page = got.files.at("pages/prog.html");
        EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n")) << page.substr(0, 100);
        EXPECT_TRUE(page.ends_with("</html>\n"));
        const std::vector<std::string> rows = PageRows(page);
        // 2999 load lines and one faulty line give exactly 3000 rows.
        ASSERT_EQ(rows.size(), 3000u);
        // Row i must have the id "L" plus i+1, so the ids run "L1" to "L3000" in source order,
        // with none repeated or missing. The ASSERT stops at the first mismatch.
        for (size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i], std::string("L").append(std::to_string(i + 1)));
        // The last row, the faulty "RT X" line, carries class "f".
        EXPECT_NE(page.find("<tr id=\"L3000\" class=\"f\">"), std::string::npos);
        // The page records 3000 lines and names the input as prog.inp.
        EXPECT_NE(page.find("<td id=\"lines\">3000</td>"), std::string::npos);
        EXPECT_NE(page.find("<td class=\"mono\">prog.inp</td>"), std::string::npos);
    }
}

// The help text must describe the page option and show an example run that uses it.
TEST(SharedCommandLine, ReportInHelp) {
    const Outcome got = RunProgram({.args = {"--help"}});
    for (const char* part : {"      --report=FILE     also write FILE, an HTML page",
                             "  zibrotan --report prog.html prog.asm prog.cal\n"}) {
        EXPECT_NE(got.console.find(Redirected(part)), std::string::npos) << part;
    }
}

// A page that cannot be made ends the run with exit 1, before any translation or prompt. The page
// may be neither the input nor the output; "out" counts as "out.out" once the extension rule is
// applied. A missing page name is a usage error (exit 2 plus the hint), whether "--report" ends
// the arguments or "--report=" is empty.
TEST(SharedCommandLine, ReportThatCannotBeMade) {
    // The same hint as in UsageErrors.
    const std::string hint = "Try 'zibrotan --help' for more information.\n";
    CheckRows({
        {.id = "a page in a missing directory: nothing translated, no output",
         .args = {"--report", "nodir/prog.html", "prog", "out"},
         .files = kProg,
         .console = kStart,
         .exitCode = 1,
         .errors = "zibrotan: cannot create report 'nodir/prog.html': No such file or directory (2)\n"},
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
    });
}

// Nothing lost: outputs and pages replace their names only when complete ---------

TEST(SharedCommandLine, EarlierFilesSurviveARunThatStops) {
    // An existing page and an existing output that each stopped run must leave as they are.
    const Files earlier{{"prog.inp", kSource}, {"keep.html", "earlier page"}, {"out.cal", kEarlierOutput}};
    // Giving up at the prompt, failing to create the output, and a refused page all leave
    // keep.html and out.cal unchanged. With "-" alone, standard output carries the translation, so
    // "../stdout", standard output's file, is refused as the output file; so is out.cal when it is
    // named as both page and output.
    CheckRows({
        {.id = "given up at the output prompt: the earlier page stays",
         .args = {"--report", "keep.html", "prog"},
         .typed = "\n",
         .files = earlier,
         .console = kStart + kAskOutput},
        {.id = "the output cannot be created: the earlier page stays",
         .args = {"--report", "keep.html", "-", "nodir/out.cal"},
         .files = earlier,
         .console = kStart + "Cannot create nodir/out.cal: No such file or directory (2)\n",
         .exitCode = 1,
         .stdinFile = "prog.inp"},
        {.id = "the page may not be standard output's file",
         .args = {"--report", "../stdout", "-"},
         .files = earlier,
         .exitCode = 1,
         .errors = kStart + "zibrotan: cannot create report '../stdout': it is the output file\n",
         .stdinFile = "prog.inp"},
        {.id = "the page may not be the output named after it",
         .args = {"--report", "out.cal", "prog", "out.cal"},
         .files = earlier,
         .console = kStart,
         .exitCode = 1,
         .errors = "zibrotan: cannot create report 'out.cal': it is the output file\n"},
    });
}

// A folder that takes no new file (here an immutable one, which only root can
// make) holds no temporary: its files are refused before anything is
// translated, never rewritten in place, and a run given up leaves them whole.
TEST(SharedCommandLine, AFolderThatTakesNoNewFile) {
    // The page and the output sit inside fixed, which is made immutable below.
    const Files earlier{{"prog.inp", kSource}, {"fixed/keep.html", "earlier page"}, {"fixed/out.cal", kEarlierOutput}};
    // The typed and console files are made under Root(), so they never appear in Listing(), which
    // must equal the starting files.
    TempDir dir;
    dir.Populate(earlier, {});
    // The folder's own descriptor is needed to read and set its flags.
    const int folder = OpenOrFail((dir.Work() / "fixed").c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    // Reads the flags, adds the immutable one and writes them back; the comma makes the set call's
    // result the one tested. If either call fails, the descriptor is closed and the test is
    // skipped.
    if (::ioctl(folder, FS_IOC_GETFLAGS, &flags) != 0 ||
        (flags |= FS_IMMUTABLE_FL, ::ioctl(folder, FS_IOC_SETFLAGS, &flags)) != 0) {
        ::close(folder);
        GTEST_SKIP() << "cannot make a folder immutable here (needs root and a file system that keeps the flag)";
    }
    struct Case {
        const char* id;
        std::vector<std::string> args;
        std::string console;
        int exitCode;
    };
    // An output in fixed is refused, asked for again and then given up with the typed empty line,
    // so the run exits 0. A page in fixed is refused with exit 1; its message goes to standard
    // error, which is /dev/null here.
    const Case cases[] = {
        // (Windows, under Wine, tells the immutable folder as access denied.)
        {"the output",
         {"prog", "fixed/out.cal"},
         kStart + "Cannot create fixed/out.cal: " +
             (WindowsProgram() ? "Permission denied (13)" : "Operation not permitted (1)") + "\n" + kAskOutput,
         0},
        {"the page, then an empty answer", {"--report", "fixed/keep.html", "prog"}, kStart, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A fresh answer and an empty console for each case, so the second case does not read what
        // the first one left.
        WriteFile(dir.Root() / "typed", "\n");
        WriteFile(dir.Root() / "console", "");
        const int in = OpenOrFail((dir.Root() / "typed").c_str(), O_RDONLY);
        const int out = OpenOrFail((dir.Root() / "console").c_str(), O_WRONLY);
        // Standard error is discarded; only the console file is compared.
        const int err = OpenOrFail("/dev/null", O_WRONLY);
        // The program runs in the work folder with these three descriptors, and its exit code is
        // compared once it ends.
        EXPECT_EQ(WaitForExit(Spawn(dir.Work(), c.args, in, out, err)), c.exitCode);
        ::close(in);
        ::close(out);
        ::close(err);
        EXPECT_EQ(ReadFile(dir.Root() / "console"), Redirected(c.console));
        // The listing must still equal the starting files: nothing in fixed was replaced, added or
        // left behind.
        EXPECT_EQ(dir.Listing(), earlier);
    }
    // Clearing the flag lets the folder's entries be deleted afterward; while the folder is
    // immutable, no entry in it can be removed.
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(folder, FS_IOC_SETFLAGS, &flags);
    ::close(folder);
}

}  // namespace
