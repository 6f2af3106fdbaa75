#include "cli/command_line.h"

#include <algorithm>
#include <span>

#include "scanner/char_classes.h"

namespace zibrotan {
namespace {

// One option: how it is spelled, what it does to the command line, and how
// --help shows it.
struct Option {
    // "/D", "-w"; empty for none. One beginning with "/" is taken in either
    // case, as the DOS program took it.
    std::string_view shortSpelling = {};
    std::string_view longSpelling;
    // A spelling taken only where the system's programs take it so ("/?"
    // on Windows); elsewhere it is refused, never taken as a file name.
    std::string_view systemSpelling = {};
    // What the option's value is called in the help ("FILE"), and what a
    // missing one is called in the usage error; empty for a switch.
    std::string_view valueName = {};
    std::string_view valueWanted = {};
    void (*take)(CommandLine& commandLine, const std::string& value);
    // Whether the option was given, for those that shape the translation
    // (the page's summary shows them); null for the others.
    bool (*given)(const CommandLine& commandLine) = nullptr;
    // The help's text beside the spellings; a line end goes on under the
    // text's first line.
    std::string_view help;
};

const Option kOptions[] = {
    {.shortSpelling = "/D",
     .longSpelling = "--echo",
     .take = [](CommandLine& c, const std::string&) { c.options.EchoInput = true; },
     .given = [](const CommandLine& c) { return c.options.EchoInput; },
     .help = "echo every source line on the console (no progress stars)"},
    {.shortSpelling = "/N",
     .longSpelling = "--no-data-size",
     .take = [](CommandLine& c, const std::string&) { c.options.NoDataSize = true; },
     .given = [](const CommandLine& c) { return c.options.NoDataSize; },
     .help = "write mnemonics without data sizes (NOT A instead of NOT.4 A)"},
    {.shortSpelling = "-w",
     .longSpelling = "--no-warnings",
     .take = [](CommandLine& c, const std::string&) { c.warnings = false; },
     .given = [](const CommandLine& c) { return !c.warnings; },
     .help = "do not report words left as written (errors are always reported)"},
    {.longSpelling = "--strict",
     .take = [](CommandLine& c, const std::string&) { c.strict = true; },
     .given = [](const CommandLine& c) { return c.strict; },
     .help = "end with exit code 3 when a source line has a fault"},
    {.longSpelling = "--report",
     .valueName = "FILE",
     .valueWanted = "a file name",
     .take =
         [](CommandLine& c, const std::string& name) {
             c.report = true;
             c.reportName = name;
         },
     .help = "also write FILE, an HTML page to review the translation in:\n"
             "each source line beside the CALM lines it became, under a\n"
             "summary of the faults and the words left as written (FILE\n"
             "is used as typed, and checked before anything is translated)"},
    {.longSpelling = "--force",
     .take = [](CommandLine& c, const std::string&) { c.force = true; },
     .help = "replace an existing OUTPUT even when it is not empty and not a\n"
             "CALM translation (without it such a file is left as it is: with\n"
             "two names, the second may be a second source, as in *.asm)"},
    {.shortSpelling = "-h",
     .longSpelling = "--help",
     .systemSpelling = "/?",
     .take = [](CommandLine& c, const std::string&) { c.help = true; },
     .help = "show this help and exit"},
    {.longSpelling = "--version",
     .take = [](CommandLine& c, const std::string&) { c.version = true; },
     .help = "show the version and exit"},
};

std::string UpperCased(std::string text) {
    for (char& c : text) c = UpperCase(c);
    return text;
}

// Only the first fault of a command line is told.
void Refuse(CommandLine& commandLine, std::string error) {
    if (commandLine.usageError.empty()) commandLine.usageError = std::move(error);
}

bool IsSpelledAs(const Option& option, const std::string& argument, bool slashSwitches) {
    if (argument == option.longSpelling) return true;
    if (slashSwitches && !option.systemSpelling.empty() && argument == option.systemSpelling) return true;
    if (option.shortSpelling.empty()) return false;
    return option.shortSpelling[0] == '/' ? UpperCased(argument) == option.shortSpelling
                                          : argument == option.shortSpelling;
}

// "--report=NAME": the option and its value in one argument.
bool IsGluedToValue(const Option& option, const std::string& argument) {
    return !option.valueName.empty() && argument.size() > option.longSpelling.size() &&
           argument.starts_with(option.longSpelling) && argument[option.longSpelling.size()] == '=';
}

// Takes arguments[at] as an option, with the next argument as its value
// where it takes one, and moves at past them. False when it is a name.
bool TakeOption(std::span<const std::string> arguments, size_t& at, bool slashSwitches, CommandLine& commandLine) {
    const std::string& argument = arguments[at];
    for (const Option& option : kOptions) {
        std::string value;
        if (IsGluedToValue(option, argument)) {
            value = argument.substr(option.longSpelling.size() + 1);
        } else if (!IsSpelledAs(option, argument, slashSwitches)) {
            continue;
        } else if (!option.valueName.empty() && at + 1 < arguments.size()) {
            value = arguments[++at];
        }
        if (!option.valueName.empty() && value.empty()) {
            Refuse(commandLine,
                   "option '" + std::string(option.longSpelling) + "' requires " + std::string(option.valueWanted));
        }
        option.take(commandLine, value);
        return true;
    }
    // A mistyped option never becomes a file name; "-" alone is one.
    const bool systemSpelling = std::ranges::any_of(kOptions, [&](const Option& option) {
        return !option.systemSpelling.empty() && argument == option.systemSpelling;
    });
    // Where "/" begins a switch, no name begins with one but a UNC path
    // spelled with forward slashes ("//server/share/prog.asm"); a name inside
    // the current drive's root is spelled "\dir\prog" there.
    const bool slashSwitch = slashSwitches && argument[0] == '/' && !argument.starts_with("//");
    if (systemSpelling || slashSwitch || (argument[0] == '-' && argument != "-")) {
        Refuse(commandLine, "unrecognized option '" + argument + "'");
        return true;
    }
    return false;
}

}  // namespace

// "/D" and "/N" (either case, whole arguments) and the GNU options stand
// anywhere before "--"; "-" alone is a name (a standard stream). Empty
// arguments are ignored.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments, bool slashSwitches) {
    CommandLine result;
    bool optionsEnded = false;
    for (size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        if (argument.empty()) continue;
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && TakeOption(arguments, at, slashSwitches, result)) continue;
        if (result.names.size() == 2) {
            Refuse(result, "too many names: '" + argument + "' (give an input and an output at most)");
            continue;
        }
        result.names.push_back(argument);
    }
    return result;
}

std::string TranslationOptionsGiven(const CommandLine& commandLine) {
    std::string given;
    for (const Option& option : kOptions) {
        if (option.given == nullptr || !option.given(commandLine)) continue;
        if (!given.empty()) given += ' ';
        given += option.longSpelling;
    }
    return given;
}

namespace {

constexpr std::string_view kHelpBeforeOptions =
    "Usage: zibrotan [OPTION]... [INPUT [OUTPUT]]\n"
    "Translate uPD7508 assembler source from NEC notation (INPUT) into CALM notation (OUTPUT).\n"
    "\n"
    "A name whose last part has no \".\" gets \".inp\" or \".out\" (\".INP\" or \".OUT\" when that\n"
    "part holds an upper-case letter); devices and pipes are used as they are. Names are used\n"
    "as typed; an input that does not exist is also looked for ignoring case. A name that is\n"
    "missing or cannot be used is asked for at the console.\n"
    "\n"
    "Standard streams:\n"
    "  INPUT \"-\" reads the source from standard input; OUTPUT \"-\", or INPUT \"-\" with no\n"
    "  OUTPUT, writes the CALM text to standard output, and then every console text goes\n"
    "  to standard error. While the source is standard input, no name is asked for.\n"
    "\n"
    "Options:\n";

constexpr std::string_view kHelpAfterOptions =
    "  --                    end of options: what follows are names, even with a leading \"-\"\n"
    "\n"
    "Diagnostics go to standard error, one line each, coloured on a terminal unless\n"
    "NO_COLOR is set or TERM is dumb:\n"
    "  FILE:LINE:COLUMN: error: TEXT [CODE]\n"
    "  FILE:LINE:COLUMN: warning: 'WORD' is not a uPD7508 mnemonic; left as written\n"
    "\n"
    "Exit codes:\n"
    "  0      translated (faults in the source do not change this unless --strict),\n"
    "         an empty answer at a prompt, --help or --version\n"
    "  1      standard input ended at a prompt, or a name was needed while the source\n"
    "         is standard input or while no terminal would show the prompt, or the\n"
    "         --report file cannot be created or would be the input or the output,\n"
    "         or the source is standard output's file, or OUTPUT is a file that is\n"
    "         not a translation (without --force)\n"
    "  2      the command line is wrong (unknown option, more than two names)\n"
    "  3      --strict, and at least one source line had a fault\n"
    "  4      a read, write or rename failed with the system's error number 1, 2 or 3\n"
    "  101    a write could not complete for lack of space\n"
    "  203    out of memory, or too small a stack\n"
    "  other  the system's error number of a read, write or rename that failed\n"
    "\n"
    "Examples:\n"
    "  zibrotan prog.asm prog.cal        translate prog.asm into prog.cal\n"
    "  zibrotan - < prog.asm > prog.cal  the same, as a filter\n"
    "  zibrotan --report prog.html prog.asm prog.cal\n"
    "                                    the same, and a page to review it in a browser\n";

// Where the help's text of an option begins.
constexpr size_t kHelpColumn = 24;

// "  /D, --echo            echo ...", with the text's further lines under
// its first.
std::string HelpLineOf(const Option& option) {
    std::string line = "  ";
    line += option.shortSpelling.empty() ? "    " : std::string(option.shortSpelling) + ", ";
    line += option.longSpelling;
    if (!option.valueName.empty()) line += "=" + std::string(option.valueName);
    line.resize(std::max(line.size() + 1, kHelpColumn), ' ');
    for (const char c : option.help) {
        line += c;
        if (c == '\n') line.append(kHelpColumn, ' ');
    }
    return line + "\n";
}

}  // namespace

std::string HelpText() {
    std::string help(kHelpBeforeOptions);
    for (const Option& option : kOptions) help += HelpLineOf(option);
    return help += kHelpAfterOptions;
}

}  // namespace zibrotan
