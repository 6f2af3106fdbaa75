// The command line: options and names taken from the arguments, and the
// help text. Knows no file and no console, so it is tested on argument lists.
#pragma once

#include <string>
#include <vector>

#include "translation/translator.h"

namespace zibrotan {

struct CommandLine {
    Options options;
    std::vector<std::string> names;  // at most two: input, output
    bool help = false;
    bool version = false;
    bool warnings = true;
    bool strict = false;
    bool report = false;
    bool force = false;      // an existing OUTPUT is replaced even when it is not a translation
    std::string reportName;  // --report FILE, used as typed
    std::string usageError;  // what is wrong with the command line, if anything
};

// The arguments after the program's name. Where the system's programs take
// switches beginning with "/" (slashSwitches), "/?" is --help and any other
// unknown "/x" is a usage error, as an unknown "-x" is; elsewhere "/?" is a
// usage error and any other "/x" a name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments, bool slashSwitches = false);

// The options given that shape the translation, by their long spellings in
// the order --help lists them ("--echo --strict"), for the page's summary.
std::string TranslationOptionsGiven(const CommandLine& commandLine);

// What --help shows: the options as the parser takes them.
std::string HelpText();

}  // namespace zibrotan
