// Program entry: start texts, options and file names, the translation, the
// summary, and the run-time error report. The only place that knows argv and
// exit codes.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cli/command_line.h"
#include "cli/platform.h"
#include "cli/prompt.h"
#include "cli/report_file.h"
#include "cli/streams.h"
#include "session/session.h"
#include "translation/source_encoding.h"

namespace zibrotan {
namespace {

// Exit codes beside 0 and the run-time error numbers.
constexpr int kExitNoAnswer = 1;     // a name was needed and could not be asked for
constexpr int kExitNoReport = 1;     // the review page could not be created
constexpr int kExitUnreadable = 1;   // the source is in an encoding that cannot be translated
constexpr int kExitRefused = 1;      // a file would be lost: the source is standard output's, or the
                                     // output is a file that is no translation
constexpr int kExitUsage = 2;        // the command line is wrong
constexpr int kExitStrictFault = 3;  // --strict, and a line had a fault
// A system error number that would read as one of the codes above.
constexpr int kExitSystemErrorBelowFour = 4;
// The run ran out of memory: "Runtime error 203" (heap overflow), as the DOS
// program's run-time has it.
constexpr int kOutOfMemory = 203;

// The exit code of a run-time error or a failed close: its number, except
// that a run that got that far never ends with 1, 2 or 3.
int ExitCodeOf(int number) { return number >= 1 && number <= 3 ? kExitSystemErrorBelowFour : number; }

void WriteLine(Console& console, std::string_view text) {
    console.Write(text);
    console.WriteLineEnd();
}

// A line that names a file: the name shown as a name is (escaped on a
// terminal), the words around it as they are.
void WriteLineNaming(Console& console, std::string_view before, const std::string& name, std::string_view after) {
    console.Write(before);
    console.WriteName(name);
    WriteLine(console, after);
}

// The input or the output as the user names it.
struct FileRole {
    std::string_view prompt;
    std::string_view lowerExtension;
    std::string_view upperExtension;
    std::string_view failure;  // shown before a name that cannot be used

    std::string WithExtension(const std::string& name) const {
        return WithDefaultExtension(name, lowerExtension, upperExtension);
    }
};
constexpr FileRole kInput{"Input filename (.INP):  ", ".inp", ".INP", "Cannot open "};
constexpr FileRole kOutput{"Output filename (.OUT): ", ".out", ".OUT", "Cannot create "};

// Which of the run's files are standard streams, decided once from the
// command line before anything is opened.
struct StandardStreams {
    // INPUT "-", or standard input's file by name (/dev/stdin), with all that
    // "-" implies: no name is read from it.
    bool input = false;
    // OUTPUT "-" or standard output's file by name, or INPUT "-" alone (a
    // filter).
    bool output = false;
    // --report -, or standard output's file by name as the page ("./-" is
    // a file named "-").
    bool page = false;
};

StandardStreams StandardStreamsOf(const CommandLine& commandLine) {
    const std::vector<std::string>& names = commandLine.names;
    StandardStreams streams;
    streams.input = !names.empty() && (names[0] == "-" || NameIsFileOf(kInput.WithExtension(names[0]), kStandardInput));
    streams.output = names.size() == 2 ? names[1] == "-" || IsStandardOutput(kOutput.WithExtension(names[1]))
                                       : names.size() == 1 && streams.input;
    streams.page = commandLine.report && (commandLine.reportName == "-" || IsStandardOutput(commandLine.reportName));
    return streams;
}

// How the choice of a file ended without one.
enum class NoChoice { Abandoned, InputEnded, CannotAsk };

// The names a file is chosen from, one at a time: the name from the command
// line first, then the user's answers, each with its default extension. An
// empty answer gives up (or takes the prompter's proposal); so does the end
// of standard input. Where asking is not possible, the choice ends once the
// command line's name has failed.
class NameChoice {
public:
    NameChoice(Prompter& prompter, const FileRole& role, std::string commandLineName, bool mayAsk)
        : prompter_(prompter), role_(role), commandLineName_(std::move(commandLineName)), mayAsk_(mayAsk) {}

    std::variant<std::string, NoChoice> Next() {
        std::string candidate = std::exchange(commandLineName_, {});
        while (candidate.empty()) {
            if (!mayAsk_) return NoChoice::CannotAsk;
            if (!prompter_.MayAsk()) {
                prompter_.NotAsked(role_.prompt);
                return NoChoice::CannotAsk;
            }
            const std::optional<std::string> answer = prompter_.Ask(role_.prompt);
            if (!answer) return NoChoice::InputEnded;
            // No file name can hold a NUL, and the system would take the
            // name as ending there: refused as typed, and asked again.
            if (answer->find('\0') != std::string::npos) {
                Refuse(*answer, "no file name can hold a NUL byte");
                continue;
            }
            candidate =
                prompter_.Name(*answer, [&](const std::string& name) { return NameExists(role_.WithExtension(name)); });
            if (candidate.empty()) return NoChoice::Abandoned;
        }
        return role_.WithExtension(candidate);
    }

    // "Cannot open NAME: REASON": the name is not used, and the next is
    // asked for.
    void Refuse(const std::string& name, const std::string& reason) {
        WriteLineNaming(prompter_.Messages(), role_.failure, name, ": " + reason);
    }

private:
    Prompter& prompter_;
    const FileRole& role_;
    std::string commandLineName_;
    bool mayAsk_;
};

void WriteStartTexts(Console& console) {
    WriteLine(console, "");
    WriteLine(console, "ZIBROTAN   25-IV-1990");
    WriteLine(console, "");
    WriteLine(console, "Translates a uPD7508 NEC source to a uPD7508 CALM source.");
    WriteLine(console, "Generates instructions with data sizes (i.e. NOT.4 A). Use /N if not.");
    WriteLine(console, "ZIBROTAN input_file output_file [/N]");
    WriteLine(console, "");
}

// One run of the command, in the steps it takes. A step before the
// translation lets the run go on (nullopt) or ends it with an exit code; a
// run that ends before translating leaves every file as it was.
class CommandRun {
public:
    CommandRun(const CommandLine& commandLine, const StandardStreams& streams, Console& console, Console& errors,
               Prompter& prompter)
        : commandLine_(commandLine), streams_(streams), console_(console), errors_(errors), prompter_(prompter) {}

    std::optional<int> ChooseInput();
    std::optional<int> RefuseSourceThatIsStandardOutput();
    std::optional<int> RefuseUnreadableSource();
    std::optional<int> PreparePage();
    std::optional<int> ChooseOutput();
    // The names chosen, written out before the translation starts.
    void ShowChosenNames();
    // The translation, and the files closed and put in place: the exit code.
    int Translate();

private:
    void LeaveFilesAsTheyWere();
    int EndWithoutChoice(NoChoice how);
    int RefusePage(const std::string& reason);
    bool IsSomethingElseToKeep(const std::string& name) const;
    bool PageIsOutput(const std::string& name, bool nameIsStandardOutput) const;
    int End(Session& session, int exitCode);

    const CommandLine& commandLine_;
    const StandardStreams streams_;
    Console& console_;
    Console& errors_;
    Prompter& prompter_;
    InputFile input_;
    ReportFile page_;
    FileScratchFactory scratch_;
    OutputFile output_;
    std::string shownOutput_ = "-";
    bool outputChosen_ = false;
    bool encodingChecked_ = false;
};

std::optional<int> CommandRun::ChooseInput() {
    if (streams_.input) {
        input_.OpenStandardInput();
        return std::nullopt;
    }
    NameChoice choice(prompter_, kInput, commandLine_.names.empty() ? "" : commandLine_.names[0], true);
    for (;;) {
        std::variant<std::string, NoChoice> next = choice.Next();
        if (const NoChoice* how = std::get_if<NoChoice>(&next)) return EndWithoutChoice(*how);
        const std::string& name = std::get<std::string>(next);
        std::string reason;
        if (input_.Open(name, reason)) return std::nullopt;
        choice.Refuse(name, reason);
    }
}

// A source that is also standard output's file was emptied by the shell
// before the run began (or would take the run's own text at its end): like
// cat, the run refuses it, and writes nothing into it.
std::optional<int> CommandRun::RefuseSourceThatIsStandardOutput() {
    if (KindOfDescriptor(kStandardOutput) != NameKind::RegularFile || !SameFile(input_.Descriptor(), kStandardOutput)) {
        return std::nullopt;
    }
    if (SameFile(console_.Descriptor(), kStandardOutput)) {
        console_.Discard();
    } else {
        console_.Flush();
    }
    input_.Close();
    WriteLineNaming(errors_, "zibrotan: cannot translate '", input_.Path(),
                    "': it is standard output's file as well (input file is output file)");
    errors_.Flush();
    LeaveFilesAsTheyWere();
    return kExitRefused;
}

// A source in UTF-16 or UTF-32 is refused before any file is made. While the
// output's name is still to be asked, only a source read without waiting (a
// file, not a pipe) is looked at; any other is looked at once the output is
// chosen, and the output's temporary then goes.
std::optional<int> CommandRun::RefuseUnreadableSource() {
    if (encodingChecked_) return std::nullopt;
    console_.Flush();  // what was written shows before the source is waited for
    const bool outputNameKnown = commandLine_.names.size() == 2 || streams_.output || outputChosen_;
    const std::optional<std::string_view> firstBytes = input_.Peek(kLongestMark, outputNameKnown);
    if (!firstBytes) return std::nullopt;
    encodingChecked_ = true;
    const std::string_view encoding = UnreadableEncoding(*firstBytes);
    if (encoding.empty()) return std::nullopt;
    input_.Close();
    WriteLineNaming(errors_, "zibrotan: cannot translate '", input_.Path(), "': " + UnreadableEncodingAdvice(encoding));
    errors_.Flush();
    LeaveFilesAsTheyWere();
    return kExitUnreadable;
}

// The page is made ready before the output is chosen, so that a page that
// cannot be created stops the run before anything is translated. A named
// output is checked against it as it is chosen.
std::optional<int> CommandRun::PreparePage() {
    if (!commandLine_.report) return std::nullopt;
    if (streams_.page) {
        if (streams_.output) return RefusePage("it is the output file");
        // The console moves to standard error, which must then be another
        // file than the page's.
        if (SameFile(kStandardOutput, kStandardError) &&
            (KindOfDescriptor(kStandardError) == NameKind::RegularFile || IsPipe(kStandardError))) {
            return RefusePage("standard error is the same file, and the console would be mixed with the page");
        }
        page_.UseStandardOutput();
    } else if (std::string reason; !page_.Create(commandLine_.reportName, input_, reason)) {
        return RefusePage(reason);
    }
    // Every scratch file the page may need is made now, so that the run
    // cannot run out of descriptors or memory for one part way.
    if (!scratch_.Reserve(page_.Directory(), ReportWriter::kMostScratchStreams)) return RefusePage(ReasonOf(errno));
    return std::nullopt;
}

std::optional<int> CommandRun::ChooseOutput() {
    const std::vector<std::string>& names = commandLine_.names;
    if (streams_.output) {
        // Written through its descriptor, never reopened: what the stream
        // already holds stays, and so does its position.
        output_.UseStandardOutput();
        if (names.size() == 2 && names[1] != "-") shownOutput_ = kOutput.WithExtension(names[1]);
        outputChosen_ = true;
        return std::nullopt;
    }
    // A single name in a window of the program's own is a dropped file.
    if (names.size() == 1) prompter_.ProposeForOwnWindow(ProposedOutputName(input_.Path()));
    // Standard input holds the source, so no answer can be read from it.
    NameChoice choice(prompter_, kOutput, names.size() == 2 ? names[1] : "", !streams_.input);
    bool fromCommandLine = names.size() == 2;
    for (;;) {
        std::variant<std::string, NoChoice> next = choice.Next();
        if (const NoChoice* how = std::get_if<NoChoice>(&next)) return EndWithoutChoice(*how);
        const std::string& name = std::get<std::string>(next);
        const bool isStandardOutput = IsStandardOutput(name);
        if (commandLine_.report && PageIsOutput(name, isStandardOutput)) return RefusePage("it is the output file");
        // With two names the second is the output, as it always was; but a
        // second source met there by mistake (zibrotan *.asm with two files)
        // is not replaced.
        if (fromCommandLine && !isStandardOutput && IsSomethingElseToKeep(name)) {
            LeaveFilesAsTheyWere();
            console_.Flush();
            WriteLineNaming(errors_, "zibrotan: ", name, " exists and is not a CALM translation; it is left as it is");
            WriteLine(errors_,
                      "zibrotan: --force replaces it; each source is translated on its own, as in "
                      "'zibrotan a.asm a.cal'");
            errors_.Flush();
            return kExitRefused;
        }
        fromCommandLine = false;
        // The console is on standard output here, so the CALM text cannot
        // go there as well.
        std::string reason = "it is standard output's file, where the console goes";
        if (!isStandardOutput && output_.Create(name, input_, reason)) {
            shownOutput_ = name;
            outputChosen_ = true;
            return std::nullopt;
        }
        choice.Refuse(name, reason);
    }
}

// An existing file that is neither empty nor a translation this program
// writes (which begins with its ".PROC" line, after a byte-order mark): kept
// unless --force. A file that cannot be read is left to the output's own
// checks, which say why it cannot be replaced, if it cannot.
bool CommandRun::IsSomethingElseToKeep(const std::string& name) const {
    if (commandLine_.force || KindOfName(name) != NameKind::RegularFile) return false;
    // The source itself named as the output is refused as such.
    if (NameIsFileOf(name, input_.Descriptor())) return false;
    std::string path;
    const int fd = OpenForReading(name, path);
    if (fd < 0) return false;
    char bytes[64];
    const long got = ReadAt(fd, bytes, sizeof bytes, 0);
    CloseDescriptor(fd);
    if (got < 0) return false;
    std::string_view head(bytes, static_cast<size_t>(got));
    if (head.empty()) return false;
    if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
    while (!head.empty() && (head.front() == ' ' || head.front() == '\t')) head.remove_prefix(1);
    return !head.starts_with(".PROC");
}

// The page may not share a file with the output: one would spoil the other.
bool CommandRun::PageIsOutput(const std::string& name, bool nameIsStandardOutput) const {
    if (streams_.page || nameIsStandardOutput) return streams_.page && nameIsStandardOutput;
    return SameTarget(commandLine_.reportName, name);
}

// For a run that ends before translating.
void CommandRun::LeaveFilesAsTheyWere() {
    if (input_.IsOpen()) input_.Close();
    page_.Discard();
}

int CommandRun::EndWithoutChoice(NoChoice how) {
    LeaveFilesAsTheyWere();
    if (how == NoChoice::Abandoned) return 0;
    if (how == NoChoice::InputEnded) prompter_.Messages().WriteLineEnd();
    return kExitNoAnswer;
}

int CommandRun::RefusePage(const std::string& reason) {
    LeaveFilesAsTheyWere();
    console_.Flush();
    WriteLineNaming(errors_, "zibrotan: cannot create report '", commandLine_.reportName, "': " + reason);
    errors_.Flush();
    return kExitNoReport;
}

void CommandRun::ShowChosenNames() {
    WriteLineNaming(console_, "Input filename:  ", input_.Path(), "");
    WriteLineNaming(console_, "Output filename: ", shownOutput_, "");
    // A console that cannot be written must stop the run before the output
    // is made, not after.
    console_.Flush();
}

int CommandRun::Translate() {
    std::optional<PageTarget> page;
    if (page_.IsOpen()) {
        page.emplace(PageTarget{page_, scratch_, {input_.Path(), shownOutput_, TranslationOptionsGiven(commandLine_)}});
    }
    Session session(
        console_, errors_, output_, commandLine_.options,
        {input_.Path(), ColourWanted(), commandLine_.warnings, SameFile(console_.Descriptor(), errors_.Descriptor())},
        std::move(page));
    input_.FlushBeforeReading(&console_);
    session.Translate(input_);
    console_.Flush();
    return End(session, commandLine_.strict && session.ErrorCount() > 0 ? kExitStrictFault : 0);
}

// Closing writes out what is still buffered; a failure there means the
// output is incomplete, so the run does not end as a success, and neither
// file is put in place.
int CommandRun::End(Session& session, int exitCode) {
    if (!input_.Close()) WriteLineNaming(console_, "Cannot close input ", input_.Path(), ": " + ReasonOf(errno));
    if (const int closeError = output_.Finish(); closeError != 0) {
        WriteLineNaming(console_, "Cannot close output ", shownOutput_, ": " + ReasonOf(closeError));
        return ExitCodeOf(RuntimeErrorNumber(closeError));
    }
    if (page_.IsOpen()) {
        session.FinishPage();
        page_.Finish();
    }
    // Nothing is put in place before every file is complete; then the page
    // first and the output last, so that a make rule's target (the output)
    // is never newer than a page it comes with.
    const ReplacedFile::CommitFailure failure = CommitAll({&page_.File(), &output_.File()});
    if (failure.error == 0) return exitCode;
    WriteLineNaming(console_, "Cannot put ", failure.file->Name(), " in place: " + ReasonOf(failure.error));
    for (const auto& [name, keptAs] : failure.keptAside) {
        console_.Write("The earlier ");
        console_.WriteName(name);
        WriteLineNaming(console_, " could not be brought back; it is kept as ", keptAs, "");
    }
    return ExitCodeOf(RuntimeErrorNumber(failure.error));
}

int Run(const CommandLine& commandLine, const StandardStreams& streams, Console& console, Console& errors,
        Prompter& prompter) {
    WriteStartTexts(console);
    CommandRun run(commandLine, streams, console, errors, prompter);
    if (const std::optional<int> ended = run.ChooseInput()) return *ended;
    if (const std::optional<int> ended = run.RefuseSourceThatIsStandardOutput()) return *ended;
    if (const std::optional<int> ended = run.RefuseUnreadableSource()) return *ended;
    if (const std::optional<int> ended = run.PreparePage()) return *ended;
    if (const std::optional<int> ended = run.ChooseOutput()) return *ended;
    // A source that could not be looked at without waiting.
    if (const std::optional<int> ended = run.RefuseUnreadableSource()) return *ended;
    run.ShowChosenNames();
    return run.Translate();
}

// "Runtime error NNN at Place." on standard output, or on standard error
// when standard output itself failed.
int ReportRuntimeError(Console& console, const RuntimeFailure& failure) {
    const bool consoleFailed = std::string_view(failure.place) == "WriteConsole";
    char report[96];
    const int length =
        std::snprintf(report, sizeof report, "Runtime error %03d at %s.\n", failure.number, failure.place);
    if (!consoleFailed) {
        try {
            // The report begins a line of its own, also after progress stars.
            if (!console.AtLineStart()) console.WriteLineEnd();
            console.Write({report, static_cast<size_t>(length)});
            console.Flush();
            return ExitCodeOf(failure.number);
        } catch (const RuntimeFailure&) {
            // Standard output failed as well: fall back to standard error.
        }
    }
    WriteToStandardErrorAsLastResort({report, static_cast<size_t>(length)});
    return ExitCodeOf(failure.number);
}

// Out of memory: the report on standard error, where it needs no buffer.
int ReportOutOfMemory() {
    char report[64];
    const int length = std::snprintf(report, sizeof report, "Runtime error %03d at AllocateMemory.\n", kOutOfMemory);
    WriteToStandardErrorAsLastResort({report, static_cast<size_t>(length)});
    return kOutOfMemory;
}

// Memory exhausted at any point ends the run at once: the temporaries go, the
// report is written, and nothing unwinds (unwinding may itself need memory
// that is not there, and end in an abort).
[[noreturn]] void EndOutOfMemory() {
    RemoveTemporariesNow();
    std::_Exit(ReportOutOfMemory());
}

int RefuseCommandLine(const std::string& usageError) {
    Console errors(kStandardError, "WriteDiagnostics");
    errors.Write("zibrotan: " + usageError + "\nTry 'zibrotan --help' for more information.\n");
    try {
        errors.Flush();
    } catch (const RuntimeFailure&) {
    }
    return kExitUsage;
}

int ShowHelpOrVersion(const CommandLine& commandLine) {
    Console standardOutput(kStandardOutput);
    standardOutput.Write(commandLine.help ? HelpText() : "zibrotan " ZIBROTAN_VERSION "\n");
    try {
        standardOutput.Flush();
        return 0;
    } catch (const RuntimeFailure& failure) {
        return ReportRuntimeError(standardOutput, failure);
    }
}

// The command as main runs it; std::bad_alloc is left to main.
int Main(int argc, char** argv, bool ownWindow) {
    const CommandLine commandLine = ParseCommandLine(CommandArguments(argc, argv), kWindowsConventions);
    if (!commandLine.usageError.empty()) return RefuseCommandLine(commandLine.usageError);
    if (commandLine.help || commandLine.version) return ShowHelpOrVersion(commandLine);
    const StandardStreams streams = StandardStreamsOf(commandLine);
    Console standardOutput(kStandardOutput);
    Console standardError(kStandardError);
    Console errors(kStandardError, "WriteDiagnostics");
    // While the CALM text or the page goes to standard output, the console
    // keeps out of its way on standard error.
    Console& console = streams.output || streams.page ? standardError : standardOutput;
    try {
        Prompter prompter(
            console, standardError,
            WherePromptsGo(IsTerminal(kStandardInput), IsTerminal(kStandardOutput), IsTerminal(kStandardError)),
            kWindowsConventions ? QuotedAnswers::DoubleRemoved : QuotedAnswers::RemovedUnlessNamed, ownWindow);
        const int exitCode = Run(commandLine, streams, console, errors, prompter);
        // Whatever way the run ended, what it wrote must reach the console.
        console.Flush();
        return exitCode;
    } catch (const RuntimeFailure& failure) {
        return ReportRuntimeError(console, failure);
    }
}

}  // namespace
}  // namespace zibrotan

int main(int argc, char** argv) {
    std::set_new_handler(zibrotan::EndOutOfMemory);
    try {
        zibrotan::PrepareProcess();
        // Made first, so that it waits after everything else has ended.
        const zibrotan::WindowKeeper window;
        return zibrotan::Main(argc, argv, window.OwnWindow());
    } catch (const std::bad_alloc&) {
        // The run's files are gone with the stack; the report needs no
        // memory of its own.
        return zibrotan::ReportOutOfMemory();
    }
}
