// The diagnostics printer on strings: the compilers' form, colour, -w, and a
// line of its own after progress stars when it shares the console's terminal.
#include "diagnostics/diagnostics.h"

#include <gtest/gtest.h>

#include <string>

#include "core/memory_sinks.h"

namespace zibrotan {
namespace {

// A console in memory that counts how often it was flushed.
class Stream : public MemoryConsole {
public:
    int flushes = 0;
    void Flush() override { ++flushes; }
};

std::string Printed(DiagnosticsPrinter::Settings settings, const std::string& consoleBefore = "") {
    Stream console;
    Stream errors;
    console.Write(consoleBefore);
    DiagnosticsPrinter printer(std::move(settings), console, errors);
    printer.FaultFound({12, 9, 42, 11, "  AND.4 3 5"});
    printer.WordLeftAsWritten({13, 3, "cpu"});
    printer.FaultFound({14, 255, 2, 256, "x"});
    printer.LineCut({15, 255});
    // The console is flushed before each diagnostic, the diagnostic itself at once.
    EXPECT_EQ(console.flushes, settings.warnings ? 4 : 2);
    EXPECT_EQ(errors.flushes, console.flushes);
    return errors.Text();
}

TEST(Diagnostics, Forms) {
    EXPECT_EQ(Printed({"src/prog.asm"}),
              "src/prog.asm:12:9: error: comma expected [42]\n"
              "src/prog.asm:13:3: warning: 'cpu' is not a uPD7508 mnemonic; left as written\n"
              "src/prog.asm:14:255: error: quote at the end of the line [2]\n"
              "src/prog.asm:15:255: warning: line longer than 254 characters; the rest is dropped\n");
    EXPECT_EQ(Printed({"-", false, false}),
              "-:12:9: error: comma expected [42]\n"
              "-:14:255: error: quote at the end of the line [2]\n");
    // A line end in the name would split a diagnostic in two: escaped, the
    // rest of the name as it is (a terminal's console escapes its controls).
    EXPECT_EQ(Printed({"a\r\nb\033.asm", false, false}),
              "a\\x0D\\x0Ab\033.asm:12:9: error: comma expected [42]\n"
              "a\\x0D\\x0Ab\033.asm:14:255: error: quote at the end of the line [2]\n");
    EXPECT_EQ(Printed({"p", true}),
              "\033[1mp:12:9:\033[0m \033[1;31merror:\033[0m comma expected [42]\n"
              "\033[1mp:13:3:\033[0m \033[1;35mwarning:\033[0m 'cpu' is not a uPD7508 mnemonic; left as written\n"
              "\033[1mp:14:255:\033[0m \033[1;31merror:\033[0m quote at the end of the line [2]\n"
              "\033[1mp:15:255:\033[0m \033[1;35mwarning:\033[0m line longer than 254 characters; the rest is "
              "dropped\n");
}

TEST(Diagnostics, BeginALineOfTheirOwnAfterStarsOnTheSameTerminal) {
    // One line end for the stars, not one before each diagnostic.
    EXPECT_EQ(Printed({"p", false, true, true}, "**"),
              "\np:12:9: error: comma expected [42]\n"
              "p:13:3: warning: 'cpu' is not a uPD7508 mnemonic; left as written\n"
              "p:14:255: error: quote at the end of the line [2]\n"
              "p:15:255: warning: line longer than 254 characters; the rest is dropped\n");
    EXPECT_TRUE(Printed({"p", false, true, false}, "**").starts_with("p:12:9: error"));
    EXPECT_TRUE(Printed({"p", false, true, true}, "**\n").starts_with("p:12:9: error"));
}

}  // namespace
}  // namespace zibrotan
