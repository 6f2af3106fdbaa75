// Program entry: start texts, options and file names, the translation, the
// summary, and the run-time error report. The only place that knows argv and
// exit codes.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/platform.h"
#include "driver/translator.h"

namespace zibrotan {
namespace {

// Exit code when standard input ends at a prompt: the run is given up, but
// not by the user's choice.
constexpr int kExitInputEnded = 1;

enum class Choice { Opened, Abandoned, InputEnded };

struct CommandLine {
    Options options;
    std::string inputName;
    std::string outputName;
};

std::string UpperCased(std::string text) {
    for (char& c : text) c = UpperCase(c);
    return text;
}

// An argument that is exactly "/D" or "/N" (either case) is an option,
// wherever it stands; every other non-empty argument is a name, never cut or
// edited, since "/" separates directories. The first name is the input, the
// rest, joined by one blank, the output.
CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine result;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = UpperCased(argv[i]);
        if (argument == "/D") {
            result.options.EchoInput = true;
        } else if (argument == "/N") {
            result.options.NoDataSize = true;
        } else if (!argument.empty()) {
            names.push_back(argument);
        }
    }
    if (!names.empty()) result.inputName = names[0];
    for (size_t i = 1; i < names.size(); ++i) {
        if (i > 1) result.outputName += ' ';
        result.outputName += names[i];
    }
    return result;
}

void WriteLine(Console& console, std::string_view text) {
    console.Write(text);
    console.WriteLineEnd();
}

// Asks until a file opens: the name from the command line first, then the
// user's answers. An empty answer gives up; the end of standard input too.
template <typename TryName>
Choice ChooseFile(Console& console, std::string commandLineName, std::string_view prompt, std::string_view extension,
                  std::string_view failure, std::string& chosen, TryName tryName) {
    for (;;) {
        std::string candidate;
        if (!commandLineName.empty()) {
            candidate = std::move(commandLineName);
            commandLineName.clear();
        } else {
            console.Write(prompt);
            console.Flush();
            std::optional<std::string> answer = console.ReadLine();
            if (!answer) return Choice::InputEnded;
            candidate = std::move(*answer);
        }
        if (candidate.empty()) return Choice::Abandoned;
        if (candidate.find('.') == std::string::npos) candidate += extension;
        if (tryName(candidate)) {
            chosen = candidate;
            return Choice::Opened;
        }
        console.Write(failure);
        WriteLine(console, candidate);
    }
}

int Run(int argc, char** argv, Console& console) {
    WriteLine(console, "");
    WriteLine(console, "ZIBROTAN   25-IV-1990");
    WriteLine(console, "");
    WriteLine(console, "Translates a uPD7508 NEC source to a uPD7508 CALM source.");
    WriteLine(console, "Generates instructions with data sizes (i.e. NOT.4 A). Use /N if not.");
    WriteLine(console, "ZIBROTAN input_file output_file [/N]");
    WriteLine(console, "");

    const CommandLine commandLine = ParseCommandLine(argc, argv);
    InputFile input;
    OutputFile output;
    std::string InputName;
    std::string OutputName;

    Choice choice = ChooseFile(console, commandLine.inputName, "Input filename (.INP):  ", ".INP", "Cannot open ",
                               InputName, [&](const std::string& name) { return input.Open(name); });
    if (choice == Choice::Opened) {
        choice = ChooseFile(console, commandLine.outputName, "Output filename (.OUT): ", ".OUT", "Cannot create ",
                            OutputName, [&](const std::string& name) { return output.Create(name, input); });
    }
    if (choice != Choice::Opened) {
        if (input.IsOpen()) input.Close();
        if (choice == Choice::Abandoned) return 0;
        console.WriteLineEnd();
        return kExitInputEnded;
    }
    console.Write("Input filename:  ");
    WriteLine(console, InputName);
    console.Write("Output filename: ");
    WriteLine(console, OutputName);
    // A console that cannot be written must stop the run before the output
    // is made, not after.
    console.Flush();

    Translator translator(console, output, commandLine.options);
    LineReader reader(input);
    translator.TranslateFile(reader);

    console.WriteLineEnd();
    console.Write("Source lines / errors: ");
    WriteDecimal(console, translator.LineCount);
    console.Write(" / ");
    WriteDecimal(console, translator.ErrorCount);
    console.WriteLineEnd();
    console.Flush();

    int exitCode = 0;
    if (!input.Close()) WriteLine(console, "Cannot close input");
    // Closing writes out what is still buffered; a failure there means the
    // output is incomplete, so the run does not end as a success.
    if (const int closeError = output.Close(); closeError != 0) {
        WriteLine(console, "Cannot close output");
        exitCode = closeError;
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
            return failure.number;
        } catch (const RuntimeFailure&) {
            // Standard output failed as well: fall back to standard error.
        }
    }
    const ssize_t ignored = ::write(STDERR_FILENO, report, static_cast<size_t>(length));
    (void)ignored;
    return failure.number;
}

}  // namespace
}  // namespace zibrotan

int main(int argc, char** argv) {
    // A reader that has gone away must give a run-time error, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    zibrotan::Console console;
    try {
        const int exitCode = zibrotan::Run(argc, argv, console);
        // Whatever way the run ended, what it wrote must reach the console.
        console.Flush();
        return exitCode;
    } catch (const zibrotan::RuntimeFailure& failure) {
        return zibrotan::ReportRuntimeError(console, failure);
    }
}
