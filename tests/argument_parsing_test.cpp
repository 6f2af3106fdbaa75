// The command line taken apart without starting a process: options, names
// and usage errors from argument lists.
#include <gtest/gtest.h>

#include "cli/command_line.h"

namespace zibrotan {
namespace {

struct Case {
    const char* id;
    std::vector<std::string> arguments;
    std::vector<std::string> names;
    std::string usageError = "";
    bool echo = false;
    bool noDataSize = false;
};

TEST(ArgumentParsing, NamesOptionsAndErrors) {
    const std::vector<Case> cases = {
        {"two names", {"in.asm", "out.cal"}, {"in.asm", "out.cal"}},
        {"DOS options anywhere, either case", {"/n", "in", "/D", "out"}, {"in", "out"}, "", true, true},
        {"GNU spellings", {"--echo", "--no-data-size", "in"}, {"in"}, "", true, true},
        {"empty arguments are ignored", {"", "in", ""}, {"in"}},
        {"- is a name", {"-", "-"}, {"-", "-"}},
        {"-- ends the options", {"--", "/D", "-x"}, {"/D", "-x"}},
        {"an option glued to a name is no option", {"in/dx"}, {"in/dx"}},
        {"unknown option", {"-x", "in"}, {"in"}, "unrecognized option '-x'"},
        {"three names", {"a", "b", "c"}, {"a", "b"}, "too many names: 'c' (give an input and an output at most)"},
        {"--report without its name", {"in", "--report"}, {"in"}, "option '--report' requires a file name"},
        {"--report= without its name", {"--report=", "in"}, {"in"}, "option '--report' requires a file name"},
        {"the first error is the one told", {"-y", "-x"}, {}, "unrecognized option '-y'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const CommandLine got = ParseCommandLine(c.arguments);
        EXPECT_EQ(got.names, c.names);
        EXPECT_EQ(got.usageError, c.usageError);
        EXPECT_EQ(got.options.EchoInput, c.echo);
        EXPECT_EQ(got.options.NoDataSize, c.noDataSize);
    }
}

TEST(ArgumentParsing, ReportAndSwitches) {
    const CommandLine spaced = ParseCommandLine({"--report", "page.html", "-w", "--strict", "in"});
    EXPECT_TRUE(spaced.report);
    EXPECT_EQ(spaced.reportName, "page.html");
    EXPECT_FALSE(spaced.warnings);
    EXPECT_TRUE(spaced.strict);
    EXPECT_EQ(spaced.names, std::vector<std::string>{"in"});
    // The page's name is taken as typed, even when it looks like an option.
    const CommandLine glued = ParseCommandLine({"--report=-page", "--help", "--version"});
    EXPECT_EQ(glued.reportName, "-page");
    EXPECT_TRUE(glued.help);
    EXPECT_TRUE(glued.version);
    EXPECT_TRUE(glued.names.empty());
}

TEST(ArgumentParsing, OptionsForThePage) {
    // The options that shape the translation, by their long spellings in the
    // help's order, whatever way and order they were typed; the others not.
    EXPECT_EQ(TranslationOptionsGiven(ParseCommandLine({"--strict", "/n", "in", "-w", "/D", "--report", "p", "-h"})),
              "--echo --no-data-size --no-warnings --strict");
    EXPECT_EQ(TranslationOptionsGiven(ParseCommandLine({"--report=p", "--version", "in"})), "");
}

TEST(ArgumentParsing, SlashQuestionMark) {
    // Where the system's programs take "/?" for help, it is --help; elsewhere
    // it is refused rather than taken as a file name, and after "--" it is one.
    const CommandLine windows = ParseCommandLine({"/?"}, true);
    EXPECT_TRUE(windows.help);
    EXPECT_EQ(windows.usageError, "");
    const CommandLine posix = ParseCommandLine({"/?"});
    EXPECT_FALSE(posix.help);
    EXPECT_EQ(posix.usageError, "unrecognized option '/?'");
    EXPECT_TRUE(posix.names.empty());
    EXPECT_EQ(ParseCommandLine({"--", "/?"}).names, std::vector<std::string>{"/?"});
    EXPECT_EQ(ParseCommandLine({"in/?"}, true).names, std::vector<std::string>{"in/?"});
}

TEST(ArgumentParsing, SlashSwitches) {
    // Where "/" begins a switch, an unknown one is refused as an unknown "-x"
    // is; where "/" begins a path, it is a name.
    const std::vector<Case> windows = {
        {"an unknown switch", {"in", "/x", "out"}, {"in", "out"}, "unrecognized option '/x'"},
        {"a known switch with more glued to it", {"/Dx", "in"}, {"in"}, "unrecognized option '/Dx'"},
        {"a slash alone", {"/"}, {}, "unrecognized option '/'"},
        {"known switches in either case, anywhere", {"/n", "in", "/D", "out"}, {"in", "out"}, "", true, true},
        {"a slash inside a name", {"in/dx", "sub/out"}, {"in/dx", "sub/out"}},
        {"a UNC path with forward slashes", {"//server/share/in"}, {"//server/share/in"}},
        {"after --, a name", {"--", "/x"}, {"/x"}},
    };
    for (const Case& c : windows) {
        SCOPED_TRACE(c.id);
        const CommandLine got = ParseCommandLine(c.arguments, true);
        EXPECT_EQ(got.names, c.names);
        EXPECT_EQ(got.usageError, c.usageError);
        EXPECT_EQ(got.options.EchoInput, c.echo);
        EXPECT_EQ(got.options.NoDataSize, c.noDataSize);
    }
    const CommandLine posix = ParseCommandLine({"/x", "/data/out"});
    EXPECT_EQ(posix.names, (std::vector<std::string>{"/x", "/data/out"}));
    EXPECT_EQ(posix.usageError, "");
}

}  // namespace
}  // namespace zibrotan
