// Program entry: start texts, options and file names, the translation, the
// summary, and the run-time error report. The only place that knows argv and
// exit codes.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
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

enum class Choice { Opened, Abandoned, InputEnded, CannotAsk };

void WriteLine(Console& console, std::string_view text) {
    console.Write(text);
    console.WriteLineEnd();
}

// Asks until a file opens: the name from the command line first, then the
// user's answers. An empty answer gives up (or takes the prompter's
// proposal); the end of standard input too. When asking is not possible, a
// name that fails ends the choice.
template <typename TryName>
Choice ChooseFile(Prompter& prompter, std::string commandLineName, bool mayAsk, std::string_view prompt,
                  std::string_view lowerExt, std::string_view upperExt, std::string_view failure, TryName tryName) {
    Console& console = prompter.Messages();
    for (;;) {
        std::string candidate;
        if (!commandLineName.empty()) {
            candidate = std::move(commandLineName);
            commandLineName.clear();
        } else {
            if (!mayAsk) return Choice::CannotAsk;
            if (!prompter.MayAsk()) {
                prompter.NotAsked(prompt);
                return Choice::CannotAsk;
            }
            std::optional<std::string> answer = prompter.Ask(prompt);
            if (!answer) return Choice::InputEnded;
            candidate = prompter.Name(*answer, [&](const std::string& name) {
                return NameExists(WithDefaultExtension(name, lowerExt, upperExt));
            });
        }
        if (candidate.empty()) return Choice::Abandoned;
        candidate = WithDefaultExtension(candidate, lowerExt, upperExt);
        if (tryName(candidate)) return Choice::Opened;
        console.Write(failure);
        WriteLine(console, candidate);
    }
}

// The options that shape the translation, for the page's summary.
std::string OptionsAsGiven(const CommandLine& commandLine) {
    std::string options;
    auto add = [&](std::string_view option) {
        if (!options.empty()) options += ' ';
        options += option;
    };
    if (commandLine.options.EchoInput) add("--echo");
    if (commandLine.options.NoDataSize) add("--no-data-size");
    if (!commandLine.warnings) add("--no-warnings");
    if (commandLine.strict) add("--strict");
    return options;
}

// outputIsStandard: the output is standard output ("-" or its file's name);
// pageIsStandard: the page is standard output's file. Either way the console
// is on standard error.
int Run(const CommandLine& commandLine, bool outputIsStandard, bool pageIsStandard, Console& console, Console& errors,
        Prompter& prompter) {
    WriteLine(console, "");
    WriteLine(console, "ZIBROTAN   25-IV-1990");
    WriteLine(console, "");
    WriteLine(console, "Translates a uPD7508 NEC source to a uPD7508 CALM source.");
    WriteLine(console, "Generates instructions with data sizes (i.e. NOT.4 A). Use /N if not.");
    WriteLine(console, "ZIBROTAN input_file output_file [/N]");
    WriteLine(console, "");

    const std::vector<std::string>& names = commandLine.names;
    const std::string inputName = names.empty() ? "" : names[0];
    const bool inputIsStandard = inputName == "-";
    // "zibrotan -" is a filter: standard input to standard output.
    const std::string outputName = names.size() == 2 ? names[1] : outputIsStandard ? "-" : "";
    InputFile input;
    OutputFile output;

    Choice choice = Choice::Opened;
    if (inputIsStandard) {
        input.OpenStandardInput();
    } else {
        choice = ChooseFile(prompter, inputName, true, "Input filename (.INP):  ", ".inp", ".INP", "Cannot open ",
                            [&](const std::string& name) { return input.Open(name); });
    }
    // A source in UTF-16 or UTF-32 is refused before any file is made. Where
    // reading its first bytes could wait (a pipe) while the output's name is
    // still to be asked, the check comes once that is chosen, and the
    // output's temporary then goes.
    bool encodingChecked = false;
    auto unreadable = [&](bool mayWait) {
        console.Flush();  // what was written shows before the source is waited for
        const std::optional<std::string_view> firstBytes = input.Peek(kLongestMark, mayWait);
        if (!firstBytes) return false;
        encodingChecked = true;
        const std::string_view encoding = UnreadableEncoding(*firstBytes);
        if (encoding.empty()) return false;
        input.Close();
        errors.Write("zibrotan: cannot translate '" + input.Path() + "': " + UnreadableEncodingAdvice(encoding) + "\n");
        errors.Flush();
        return true;
    };
    if (choice == Choice::Opened && unreadable(!outputName.empty())) return kExitUnreadable;
    // The page is made ready before the output is chosen, so that a page
    // that cannot be created stops the run before anything is translated.
    ReportFile reportFile;
    auto cannotCreateReport = [&](const std::string& reason) {
        if (input.IsOpen()) input.Close();
        reportFile.Discard();
        console.Flush();
        errors.Write("zibrotan: cannot create report '" + commandLine.reportName + "': " + reason + "\n");
        errors.Flush();
        return kExitNoReport;
    };
    // The page may not share a file with the output: one would spoil the other.
    auto pageIsOutput = [&](const std::string& name) {
        if (name == "-" || IsStandardOutput(name)) return IsStandardOutput(commandLine.reportName);
        return SameTarget(commandLine.reportName, name);
    };
    if (choice == Choice::Opened && commandLine.report) {
        // A named output is checked as it is chosen.
        if (outputIsStandard && pageIsStandard) return cannotCreateReport("it is the output file");
        if (pageIsStandard) {
            reportFile.UseStandardOutput();
        } else if (std::string reason; !reportFile.Create(commandLine.reportName, input, reason)) {
            return cannotCreateReport(reason);
        }
    }
    std::string shownOutput = "-";
    bool typedOutputIsPage = false;
    if (choice == Choice::Opened) {
        if (outputIsStandard) {
            // Written through its descriptor, never reopened: what the stream
            // already holds stays, and so does its position.
            output.UseStandardOutput();
            if (outputName != "-") shownOutput = WithDefaultExtension(outputName, ".out", ".OUT");
        } else {
            // Standard input holds the source, so no answer can be read from it.
            // A single name in a window of the program's own is a dropped file.
            if (names.size() == 1) prompter.ProposeForOwnWindow(ProposedOutputName(input.Path()));
            choice = ChooseFile(prompter, outputName, !inputIsStandard, "Output filename (.OUT): ", ".out", ".OUT",
                                "Cannot create ", [&](const std::string& name) {
                                    shownOutput = name;
                                    if (commandLine.report && pageIsOutput(name)) {
                                        typedOutputIsPage = true;
                                        return true;  // ends the choice
                                    }
                                    // The console is on standard output here.
                                    if (IsStandardOutput(name)) return false;
                                    return output.Create(name, input);
                                });
        }
    }
    if (typedOutputIsPage) return cannotCreateReport("it is the output file");
    if (choice != Choice::Opened) {
        if (input.IsOpen()) input.Close();
        reportFile.Discard();
        if (choice == Choice::Abandoned) return 0;
        if (choice == Choice::InputEnded) prompter.Messages().WriteLineEnd();
        return kExitNoAnswer;
    }
    if (!encodingChecked && unreadable(true)) {
        reportFile.Discard();
        return kExitUnreadable;
    }
    console.Write("Input filename:  ");
    WriteLine(console, input.Path());
    console.Write("Output filename: ");
    WriteLine(console, shownOutput);
    // A console that cannot be written must stop the run before the output
    // is made, not after.
    console.Flush();

    TempScratchFactory scratch(reportFile.Directory());
    std::optional<PageTarget> page;
    if (reportFile.IsOpen())
        page.emplace(PageTarget{reportFile, scratch, {input.Path(), shownOutput, OptionsAsGiven(commandLine)}});
    Session session(
        console, errors, output, commandLine.options,
        {input.Path(), ColourWanted(), commandLine.warnings, SameFile(console.Descriptor(), errors.Descriptor())},
        std::move(page));
    input.FlushBeforeReading(&console);
    session.Translate(input);
    console.Flush();

    int exitCode = commandLine.strict && session.ErrorCount() > 0 ? kExitStrictFault : 0;
    if (!input.Close()) WriteLine(console, "Cannot close input");
    // Closing writes out what is still buffered; a failure there means the
    // output is incomplete, so the run does not end as a success, and
    // neither file is put in place.
    if (const int closeError = output.Finish(); closeError != 0) {
        WriteLine(console, "Cannot close output");
        return ExitCodeOf(closeError);
    }
    if (reportFile.IsOpen()) {
        session.FinishPage();
        reportFile.Finish();
    }
    // Nothing is put in place before every file is complete; then the page
    // first and the output last, so that a make rule's target (the output)
    // is never newer than a page it comes with.
    if (const int commitError = CommitAll({&reportFile.File(), &output.File()}); commitError != 0) {
        WriteLine(console, "Cannot close output");
        return ExitCodeOf(RuntimeErrorNumber(commitError));
    }
    return exitCode;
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

// The command as main runs it; std::bad_alloc is left to main.
int Main(int argc, char** argv, bool ownWindow) {
    CommandLine commandLine = ParseCommandLine(CommandArguments(argc, argv), kWindowsConventions);
    Console standardOutput(kStandardOutput);
    Console errors(kStandardError, "WriteDiagnostics");
    if (!commandLine.usageError.empty()) {
        errors.Write("zibrotan: " + commandLine.usageError + "\nTry 'zibrotan --help' for more information.\n");
        try {
            errors.Flush();
        } catch (const RuntimeFailure&) {
        }
        return kExitUsage;
    }
    if (commandLine.help || commandLine.version) {
        standardOutput.Write(commandLine.help ? kHelp : "zibrotan " ZIBROTAN_VERSION "\n");
        try {
            standardOutput.Flush();
            return 0;
        } catch (const RuntimeFailure& failure) {
            return ReportRuntimeError(standardOutput, failure);
        }
    }
    // A name of standard input's file (/dev/stdin, /dev/fd/0) is standard
    // input, with all that "-" implies: no name is read from it.
    std::vector<std::string>& names = commandLine.names;
    if (!names.empty() && names[0] != "-" &&
        NameIsFileOf(WithDefaultExtension(names[0], ".inp", ".INP"), kStandardInput)) {
        names[0] = "-";
    }
    // While the CALM text or the page goes to standard output, the console
    // keeps out of its way on standard error.
    const bool outputIsStandard =
        (names.size() == 2 && (names[1] == "-" || IsStandardOutput(WithDefaultExtension(names[1], ".out", ".OUT")))) ||
        (names.size() == 1 && names[0] == "-");
    const bool pageIsStandard = commandLine.report && IsStandardOutput(commandLine.reportName);
    Console divertedConsole(kStandardError);
    Console& console = outputIsStandard || pageIsStandard ? divertedConsole : standardOutput;
    try {
        Prompter prompter(
            console, divertedConsole,
            WherePromptsGo(IsTerminal(kStandardInput), IsTerminal(kStandardOutput), IsTerminal(kStandardError)),
            kWindowsConventions ? QuotedAnswers::DoubleRemoved : QuotedAnswers::RemovedUnlessNamed, ownWindow);
        const int exitCode = Run(commandLine, outputIsStandard, pageIsStandard, console, errors, prompter);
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
