// The prompts' decisions on their inputs: where a prompt goes, quoted
// answers, the proposed output and the wait of a console window of the
// program's own (which no test can open: the decision is all there is to
// check without a display).
#include "cli/prompt.h"

#include <gtest/gtest.h>

#include <set>

namespace zibrotan {
namespace {

TEST(Prompts, WherePromptsGo) {
    struct Case {
        bool input, output, error;
        PromptPlace place;
    };
    const Case cases[] = {
        // A script feeds the answers: the prompts stay where they always were.
        {false, false, false, PromptPlace::Console},
        {false, false, true, PromptPlace::Console},
        {false, true, false, PromptPlace::Console},
        // A person types: the prompt goes where the person looks.
        {true, true, true, PromptPlace::Console},
        {true, true, false, PromptPlace::Console},
        {true, false, true, PromptPlace::StandardError},
        {true, false, false, PromptPlace::Nowhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.input << c.output << c.error);
        EXPECT_EQ(WherePromptsGo(c.input, c.output, c.error), c.place);
    }
}

TEST(Prompts, QuotedAnswers) {
    const std::set<std::string> existing = {"'odd name'", "\"quoted\""};
    const auto exists = [&](const std::string& name) { return existing.count(name) > 0; };
    struct Case {
        const char* answer;
        const char* windows;
        const char* posix;
    };
    const Case cases[] = {
        {"prog", "prog", "prog"},
        {"\"C:\\My Files\\my prog.asm\"", "C:\\My Files\\my prog.asm", "C:\\My Files\\my prog.asm"},
        {"'/home/me/my prog.asm'", "'/home/me/my prog.asm'", "/home/me/my prog.asm"},
        // Blanks around the quotes, as some terminals add to a dropped file, go.
        {"  '/tmp/a b' ", "  '/tmp/a b' ", "/tmp/a b"},
        {" \"a b\"\t", "a b", "a b"},
        // Blanks inside stay.
        {"\" a \"", " a ", " a "},
        // Not wholly in one pair of quotes.
        {"\"a\" \"b\"", "\"a\" \"b\"", "\"a\" \"b\""},
        {"\"a'", "\"a'", "\"a'"},
        {"\"abc", "\"abc", "\"abc"},
        {"a\"b\"", "a\"b\"", "a\"b\""},
        {"\"\"", "\"\"", "\"\""},
        {"\"", "\"", "\""},
        // A file whose name has the quotes was meant (where a name can have them).
        {"'odd name'", "'odd name'", "'odd name'"},
        {"\"quoted\"", "quoted", "\"quoted\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(NameFromAnswer(c.answer, QuotedAnswers::DoubleRemoved, exists), c.windows);
        EXPECT_EQ(NameFromAnswer(c.answer, QuotedAnswers::RemovedUnlessNamed, exists), c.posix);
    }
}

TEST(Prompts, ProposedOutputName) {
    EXPECT_EQ(ProposedOutputName("C:\\Users\\me\\My Files\\prog.asm"), "C:\\Users\\me\\My Files\\prog.cal");
    EXPECT_EQ(ProposedOutputName("C:\\v1.2\\prog"), "C:\\v1.2\\prog.cal");
    EXPECT_EQ(ProposedOutputName("/home/me/v1.2/prog.src.asm"), "/home/me/v1.2/prog.src.cal");
    EXPECT_EQ(ProposedOutputName("C:prog.inp"), "C:prog.cal");
    EXPECT_EQ(ProposedOutputName("prog"), "prog.cal");
    // Never the source itself.
    EXPECT_EQ(ProposedOutputName("C:\\x\\prog.cal"), "C:\\x\\prog.cal.cal");
    EXPECT_EQ(ProposedOutputName("PROG.CAL"), "PROG.CAL.CAL");
    // ".CAL" when the name's last part holds an upper-case letter, as for a default extension.
    EXPECT_EQ(ProposedOutputName("C:\\SRC\\PROG.ASM"), "C:\\SRC\\PROG.CAL");
    EXPECT_EQ(ProposedOutputName("/Home/Me/prog.asm"), "/Home/Me/prog.cal");
    EXPECT_EQ(ProposedOutputName("Prog"), "Prog.CAL");
}

TEST(Prompts, WaitsOnlyInAWindowOfItsOwn) {
    // Started from Explorer or by a dropped file: the console's only process.
    EXPECT_TRUE(WaitsBeforeClosing(1, false, true, true));
    // From cmd, PowerShell or a batch file the shell shares the console.
    EXPECT_FALSE(WaitsBeforeClosing(2, false, true, true));
    EXPECT_FALSE(WaitsBeforeClosing(3, false, true, true));
    // No console, or no count of its processes (a POSIX terminal).
    EXPECT_FALSE(WaitsBeforeClosing(0, false, true, true));
    // A redirected stream: no window to keep, or nobody to press Enter.
    EXPECT_FALSE(WaitsBeforeClosing(1, false, false, true));
    EXPECT_FALSE(WaitsBeforeClosing(1, false, true, false));
    // Wine started from a Unix terminal: the terminal stays open anyway.
    EXPECT_FALSE(WaitsBeforeClosing(1, true, true, true));
}

}  // namespace
}  // namespace zibrotan
