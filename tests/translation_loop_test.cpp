#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "translation/translator.h"

namespace zibrotan {
namespace {

using testing::TranslateSource;

// The whole CALM output: the two header lines, then the given lines, each
// ended with CR LF.
std::string Calm(const std::vector<std::string>& lines, bool noDataSize = false) {
    std::string text = "\t.PROC\tUPD7508\r\n";
    text += noDataSize ? "\t.PROCSET NODATASIZE\r\n" : "\t.PROCSET DATASIZE\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

struct Row {
    const char* id;
    std::string source;               // the input bytes
    std::vector<std::string> output;  // lines after the header
    std::string console;
    std::uint64_t lines = 1;
    std::uint64_t errors = 0;
    Options options = {};
};

void Check(const Row& row) {
    SCOPED_TRACE(row.id);
    const testing::Result result = TranslateSource(row.source, row.options);
    EXPECT_EQ(result.output, Calm(row.output, row.options.NoDataSize));
    EXPECT_EQ(result.console, row.console);
    EXPECT_EQ(result.lines, row.lines);
    EXPECT_EQ(result.errors, row.errors);
}

// One statement per row, ended with CR LF.
Row Line(const char* id, const std::string& line, std::vector<std::string> output, std::string console = "") {
    const std::uint64_t errors = console.empty() ? 0 : 1;
    return {id, line + "\r\n", std::move(output), std::move(console), 1, errors};
}

TEST(TranslationLoop, FirstWordOfTheStatement) {
    const Row rows[] = {
        Line("label then mnemonic", "LOOP: RT", {"LOOP: RET"}),
        Line("kept mnemonic and comment", "  NOP ; wait", {"  NOP ; wait"}),
        Line("no blank after the colon", "L:NOP", {"L:NOP"}),
        Line("label alone", "LOOP:", {"LOOP:"}),
        Line("tab after label, lower-case mnemonic", "loop:\trt ; x", {"loop:\tRET ; x"}),
        Line("mnemonic name as a label", "RT: RT", {"RT: RET"}),
        Line("second colon", "LOOP::", {"LOOP::", "     ^ 46"}, "LOOP::\n     ^ 46\n"),
        Line("blank before the colon", "LOOP :", {"LOOP :", "     ^ 46"}, "LOOP :\n     ^ 46\n"),
        Line("statement starts with a digit", "1ABC", {"1ABC", "^ 46"}, "1ABC\n^ 46\n"),
        Line("statement starts with a dot", "  .PROC", {"  .PROC", "  ^ 46"}, "  .PROC\n  ^ 46\n"),
        Line("leftover operand", "  RT X", {"  RET X", "      ^ 46"}, "  RET X\n      ^ 46\n"),
        Line("word not in the table", "LOOP RT", {"LOOP RT", "     ^ 46"}, "LOOP RT\n     ^ 46\n"),
        Line("word not in the table, alone", "Foo", {"Foo"}),
        Line("EQU after a label is no definition", "N: SIZE EQU 5", {"N: SIZE EQU 5", "        ^ 46"},
             "N: SIZE EQU 5\n        ^ 46\n"),
        Line("symbol definition", "SIZE EQU 5", {"SIZE = 5"}),
        Line("symbol definition, lower case", "size set 5", {"size == 5"}),
        Line("a word beginning with EQU is no keyword", "CNT EQUATE 1", {"CNT EQUATE 1", "    ^ 46"},
             "CNT EQUATE 1\n    ^ 46\n"),
        Line("empty line", "", {""}),
        Line("blank line", "  \t ", {"  \t "}),
        Line("comment line", "; RT X", {"; RT X"}),
        Line("tabs copied into the caret line", "\tRT\tX", {"\tRET\tX", "\t   \t^ 46"}, "\tRET\tX\n\t   \t^ 46\n"),
        // 42 at the "2" of the line as it stood then; the 46 at X is ignored.
        Line("two faults, one marker", "ANP 1 2 X", {"AND.4 #2,$1 X", "        ^ 42"}, "AND.4 1 2 X\n        ^ 42\n"),
        // The data list wrote the string line and took the line's place: the
        // marker lines carry a copy of the line, aligned with the caret.
        Line("line not written", "\tDB 'AB''DE'", {"\t.ASCII\t\"AB\"", "^ \t.8\t'DE'", "^ \t  \t^ 46"},
             "\t.8\t'DE'\n\t  \t^ 46\n"),
        Line("NUL and high bytes pass through", std::string("Q\x80: NOP \0", 9),
             {std::string("Q\x80: NOP \0", 9), " ^ 46"}, std::string("Q\x80: NOP \0\n ^ 46\n", 16)),
    };
    for (const Row& row : rows) Check(row);
}

TEST(TranslationLoop, InputFramingAndOptions) {
    Options echo;
    echo.EchoInput = true;
    Options noSize;
    noSize.NoDataSize = true;
    const Row rows[] = {
        {"empty input", "", {}, "", 0},
        {"missing last line end", "RT\r\nLOOP: RT", {"RET", "LOOP: RET"}, "", 2},
        {"LF and CR line ends", "RT\nNOP\rRT\n", {"RET", "NOP", "RET"}, "", 3},
        {"Ctrl-Z inside a line", "RT\r\nRT\x1aX\r\nRT\r\n", {"RET", "RET"}, "", 2},
        {"Ctrl-Z after the last line end", "NOP\r\n\x1a", {"NOP"}, "", 1},
        {"empty lines counted", "\r\n\r\nRT", {"", "", "RET"}, "", 3},
        {"/N header", "RT\r\n", {"RET"}, "", 1, 0, noSize},
        // The report follows the echoed line directly.
        {"/D echo", "RT X\r\nNOP\r\n", {"RET X", "    ^ 46", "NOP"}, "RT X\nRET X\n    ^ 46\nNOP\n", 2, 1, echo},
    };
    for (const Row& row : rows) Check(row);
}

// A line is read as at most 255 characters and kept as at most 254; an edit
// that makes it longer keeps 255 and may push the sentinel out, and then only
// the sentinel is left off when the line is written or copied for a report.
TEST(TranslationLoop, LongLines) {
    Options echo;
    echo.EchoInput = true;
    const std::string blanks250(250, ' ');
    const std::string blanks251(251, ' ');
    std::string long300;
    for (int i = 0; i < 300; ++i) long300 += static_cast<char>('0' + i % 10);
    long300[0] = ';';
    const std::string comment250 = std::string(250, 'c');
    const std::string lamtl = "MOVE.8\tP^D^{{HL}}+{A}*16+{PC11_8},A{HL}";
    const std::string lamtlComment = " ;" + std::string(240, 'c');
    const Row rows[] = {
        Line("254th character kept", "NOP" + blanks250 + "X", {"NOP" + blanks250 + "X", std::string(253, ' ') + "^ 46"},
             "NOP" + blanks250 + "X\n" + std::string(253, ' ') + "^ 46\n"),
        Line("255th character dropped", "NOP" + blanks251 + "X", {"NOP" + blanks251}),
        {"echo shows 255 characters",
         long300 + "\r\n",
         {long300.substr(0, 254)},
         long300.substr(0, 255) + "\n",
         1,
         0,
         echo},
        Line("grown mnemonic keeps every character", "RT ;" + comment250, {"RET ;" + comment250}),
        Line("grown mnemonic, fault on the last character", "RT" + blanks251 + "X",
             {"RET" + blanks251 + "X", std::string(254, ' ') + "^ 46"},
             "RET" + blanks251 + "X\n" + std::string(254, ' ') + "^ 46\n"),
        Line("LAMTL on a long line", "LAMTL" + lamtlComment, {(lamtl + lamtlComment).substr(0, 255)}),
        // The port operand was pushed out with the sentinel: the comma is
        // missed past the end of the line, and the caret stands there.
        Line("fault past the line", "ANP" + blanks251, {"AND.4" + blanks250, std::string(256, ' ') + "^ 42"},
             "AND.4" + blanks250 + "\n" + std::string(256, ' ') + "^ 42\n"),
    };
    for (const Row& row : rows) Check(row);
}

// A UTF-8 mark at the start is no part of line 1, and stays at the start of
// the output; anywhere else it is text like any other. Also when the source
// hands out its bytes one at a time.
TEST(TranslationLoop, Utf8MarkAtTheStart) {
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        const char* id;
        std::string source;
        std::string output;
        std::uint64_t lines, errors;
    };
    const Case cases[] = {
        {"line 1 as without the mark", mark + "  RT X\r\n\tNOP\r\n", mark + Calm({"  RET X", "      ^ 46", "\tNOP"}), 2,
         1},
        {"the mark alone", mark, mark + Calm({}), 0, 0},
        {"a second mark belongs to line 1", mark + mark + "RT\r\n", mark + Calm({mark + "RT", "^ 46"}), 1, 1},
        {"a mark on line 2 is text", "NOP\r\n" + mark + "RT\r\n", Calm({"NOP", mark + "RT", "^ 46"}), 2, 1},
        {"the mark's first two bytes are no mark", "\xEF\xBBRT\r\n", Calm({"\xEF\xBBRT", "^ 46"}), 1, 1},
    };
    for (const Case& c : cases) {
        for (const size_t chunk : {size_t{1}, size_t{2}, size_t{1} << 16}) {
            SCOPED_TRACE(std::string(c.id) + ", pieces of " + std::to_string(chunk));
            const testing::Result result = TranslateSource(c.source, {}, chunk);
            EXPECT_EQ(result.output, c.output);
            EXPECT_EQ(result.lines, c.lines);
            EXPECT_EQ(result.errors, c.errors);
        }
    }
    // The console's fault report and echo show line 1 without the mark.
    Options echo;
    echo.EchoInput = true;
    EXPECT_EQ(TranslateSource(mark + "RT X\r\n", echo).console, "RT X\nRET X\n    ^ 46\n");
}

// A line longer than the 254 characters kept is told to the observer once,
// at the column of its first character dropped.
TEST(TranslationLoop, CutLinesAreTold) {
    struct Cuts : TranslationObserver {
        std::vector<std::string> told;
        void FaultFound(const FaultEvent&) override {}
        void WordLeftAsWritten(const WordEvent&) override {}
        void LineCut(const CutEvent& cut) override {
            told.push_back(std::to_string(cut.line) + ":" + std::to_string(cut.column));
        }
    };
    const std::string source = "\tDB\t" + std::string(250, '1') + "\n" +    // 254 characters
                               "\tDB\t" + std::string(251, '1') + "\n" +    // 255
                               "\tDB\t" + std::string(400, '1') + "\r\n" +  // 404, over a block's end too
                               "\tNOP\n";
    for (const size_t chunk : {size_t{7}, size_t{1} << 16}) {
        SCOPED_TRACE(chunk);
        MemoryConsole console;
        MemoryOutput output;
        testing::StringSource bytes(source, chunk);
        LineReader reader(bytes);
        Translator translator(console, output, {});
        Cuts cuts;
        translator.SetObserver(&cuts);
        translator.TranslateFile(reader);
        EXPECT_EQ(cuts.told, (std::vector<std::string>{"2:255", "3:255"}));
    }
}

std::string Repeat(const std::string& line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line;
    return text;
}

TEST(TranslationLoop, ProgressStars) {
    Options echo;
    echo.EchoInput = true;
    // Line 100 is read and counted, its star written, and then its fault is
    // reported on a line of its own; the star of line 200 starts a new line.
    std::vector<std::string> faultyOutput(99, "NOP");
    faultyOutput.push_back("Q Q");
    faultyOutput.push_back("  ^ 46");
    faultyOutput.insert(faultyOutput.end(), 150, "NOP");
    const Row rows[] = {
        {"one star per hundred lines", Repeat("NOP\r\n", 299), std::vector<std::string>(299, "NOP"), "**", 299},
        {"report ends the line of stars", Repeat("NOP\r\n", 99) + "Q Q\r\n" + Repeat("NOP\r\n", 150), faultyOutput,
         "*\nQ Q\n  ^ 46\n*", 250, 1},
        {"no stars under /D", Repeat("NOP\r\n", 200), std::vector<std::string>(200, "NOP"), Repeat("NOP\n", 200), 200,
         0, echo},
    };
    for (const Row& row : rows) Check(row);
}

// The counters do not wrap at 16 bits.
TEST(TranslationLoop, CountsBeyond16Bits) {
    const testing::Result result = TranslateSource(Repeat("1\n", 70000));
    EXPECT_EQ(result.lines, 70000u);
    EXPECT_EQ(result.errors, 70000u);
}

}  // namespace
}  // namespace zibrotan
