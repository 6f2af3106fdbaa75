#include "cli/command_line.h"

#include "scanner/char_classes.h"

namespace zibrotan {
namespace {

std::string UpperCased(std::string text) {
    for (char& c : text) c = UpperCase(c);
    return text;
}

}  // namespace

// "/D" and "/N" (either case, whole arguments) and the GNU options stand
// anywhere before "--"; "-" alone is a name (a standard stream). Any other
// argument that begins with "-" is a usage error, so that a mistyped option
// never becomes a file name. Empty arguments are ignored.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.empty()) continue;
        if (!optionsEnded) {
            const std::string upper = UpperCased(argument);
            if (argument == "--") {
                optionsEnded = true;
                continue;
            }
            if (upper == "/D" || argument == "--echo") {
                result.options.EchoInput = true;
                continue;
            }
            if (upper == "/N" || argument == "--no-data-size") {
                result.options.NoDataSize = true;
                continue;
            }
            if (argument == "-h" || argument == "--help") {
                result.help = true;
                continue;
            }
            if (argument == "--version") {
                result.version = true;
                continue;
            }
            if (argument == "-w" || argument == "--no-warnings") {
                result.warnings = false;
                continue;
            }
            if (argument == "--strict") {
                result.strict = true;
                continue;
            }
            if (argument == "--report" || argument.starts_with("--report=")) {
                std::string name;
                if (argument == "--report") {
                    if (i + 1 < arguments.size()) name = arguments[++i];
                } else {
                    name = argument.substr(std::string_view("--report=").size());
                }
                if (name.empty() && result.usageError.empty()) {
                    result.usageError = "option '--report' requires a file name";
                }
                result.report = true;
                result.reportName = name;
                continue;
            }
            if (argument[0] == '-' && argument != "-") {
                if (result.usageError.empty()) result.usageError = "unrecognized option '" + argument + "'";
                continue;
            }
        }
        if (result.names.size() == 2) {
            if (result.usageError.empty()) {
                result.usageError = "too many names: '" + argument + "' (give an input and an output at most)";
            }
            continue;
        }
        result.names.push_back(argument);
    }
    return result;
}

const std::string_view kHelp =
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
    "Options:\n"
    "  /D, --echo            echo every source line on the console (no progress stars)\n"
    "  /N, --no-data-size    write mnemonics without data sizes (NOT A instead of NOT.4 A)\n"
    "  -w, --no-warnings     do not report words left as written (errors are always reported)\n"
    "      --strict          end with exit code 3 when a source line has a fault\n"
    "      --report=FILE     also write FILE, an HTML page to review the translation in:\n"
    "                        each source line beside the CALM lines it became, under a\n"
    "                        summary of the faults and the words left as written (FILE\n"
    "                        is used as typed, and checked before anything is translated)\n"
    "  -h, --help            show this help and exit\n"
    "      --version         show the version and exit\n"
    "  --                    end of options: what follows are names, even with a leading \"-\"\n"
    "\n"
    "Diagnostics go to standard error, one line each, coloured on a terminal unless\n"
    "NO_COLOR is set:\n"
    "  FILE:LINE:COLUMN: error: TEXT [CODE]\n"
    "  FILE:LINE:COLUMN: warning: 'WORD' is not a uPD7508 mnemonic; left as written\n"
    "\n"
    "Exit codes:\n"
    "  0      translated (faults in the source do not change this unless --strict),\n"
    "         an empty answer at a prompt, --help or --version\n"
    "  1      standard input ended at a prompt, or a name was needed while the source\n"
    "         is standard input, or the --report file cannot be created or would be\n"
    "         the input or the output\n"
    "  2      the command line is wrong (unknown option, more than two names)\n"
    "  3      --strict, and at least one source line had a fault\n"
    "  4      a read, write or rename failed with the system's error number 1, 2 or 3\n"
    "  101    a write could not complete for lack of space\n"
    "  203    out of memory\n"
    "  other  the system's error number of a read, write or rename that failed\n"
    "\n"
    "Examples:\n"
    "  zibrotan prog.asm prog.cal        translate prog.asm into prog.cal\n"
    "  zibrotan - < prog.asm > prog.cal  the same, as a filter\n"
    "  zibrotan --report prog.html prog.asm prog.cal\n"
    "                                    the same, and a page to review it in a browser\n";

}  // namespace zibrotan
