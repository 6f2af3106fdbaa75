// Delimiting, normalising and putting back one operand, and the operand
// forms as whole lines see them.
#include "operands/operand_rewriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace zibrotan {
namespace {

using testing::TranslateOneLine;

// A rewriter with the line loaded and the cursor on the operand.
class OperandRewriterTest : public ::testing::Test {
protected:
    MemoryConsole console;
    OperandRewriter rewriter{console};

    void Load(const std::string& line, int start, bool stopAtBlank) {
        rewriter.LoadSourceLine(line);
        rewriter.MoveTo(start);
        rewriter.SetStopAtBlank(stopAtBlank);
    }
};

struct ExtractRow {
    const char* id;
    std::string line;
    bool stopAtBlank;
    std::string operand;
    int endPos;  // where ScanPos stops; the operand always starts at 1
};

TEST_F(OperandRewriterTest, ExtractOperand) {
    const ExtractRow rows[] = {
        {"blank ends it", "15 ; c", true, "15", 3},
        {"blank belongs to it", "15 ; c", false, "15", 4},
        {"comma ends it, upper case", "data+1,X", true, "DATA+1", 7},
        {"protected comma", "',',10", true, "','", 4},
        {"protected blank", "' '", true, "' '", 4},
        {"protected blank, then a blank ends it", "' ' ; c", true, "' '", 4},
        {"protected semicolon", "';' ; c", true, "';'", 4},
        {"constant keeps its case", "'a'", true, "'a'", 4},
        {"quote at line end is no fault", "x'", true, "X'", 3},
        {"closing quote protects the comma", "'end',10", true, "'enD',10", 9},
        {"tabs become blanks, trailing ones go", "10\t+ 20\t; c", false, "10 + 20", 9},
        {"tab ends it", "10\t+ 20", true, "10", 3},
        {"protected tab at the end stays", "x'\t", true, "X'\t", 4},
        {"comma first: empty", ",15", true, "", 1},
        {"comment first: empty", "; c", false, "", 1},
        {"sentinel: empty", "", true, "", 1},
    };
    for (const ExtractRow& row : rows) {
        SCOPED_TRACE(row.id);
        Load(row.line, 1, row.stopAtBlank);
        rewriter.ExtractOperand();
        EXPECT_EQ(rewriter.Operand().View(), row.operand);
        EXPECT_EQ(rewriter.ScanPos(), row.endPos);
        EXPECT_EQ(rewriter.Line().View(), row.line + '\r') << "the line is not changed";
        EXPECT_EQ(rewriter.ErrorPos(), 0);
    }
    EXPECT_EQ(console.Text(), "");
}

struct ReplaceRow {
    const char* id;
    std::string line;
    bool stopAtBlank;
    int start;
    std::string field;  // the text put back in place of the operand
    std::string after;  // the line afterwards, sentinel included
    int scanPos;
};

TEST_F(OperandRewriterTest, ReplaceOperand) {
    const std::string filler(250, 'a');
    const ReplaceRow rows[] = {
        {"comment stays with its blank", "X data ; c", true, 3, "#DATA,A", "X #DATA,A ; c\r", 10},
        {"trailing blanks go with the span", "X 10 + 20 ; c", false, 3, "10 + 20", "X 10 + 20; c\r", 10},
        {"empty operand: text inserted", "EI", true, 3, "#", "EI#\r", 4},
        // The cut drops the end of the field and the sentinel; ScanPos still
        // counts the whole field.
        {"line cut at 255", filler + " 12", true, 252, "#12,A", filler + " #12,", 257},
    };
    for (const ReplaceRow& row : rows) {
        SCOPED_TRACE(row.id);
        Load(row.line, row.start, row.stopAtBlank);
        rewriter.ExtractOperand();
        rewriter.ReplaceOperand(row.start, row.field);
        EXPECT_EQ(rewriter.Line().View(), row.after);
        EXPECT_EQ(rewriter.ScanPos(), row.scanPos);
    }
}

struct LineRow {
    const char* id;
    std::string line;
    std::vector<std::string> output;  // the translated line, then any marker line
    Options options = {};
};

// The operand forms driven through whole lines; a marker line gives the caret
// column (blanks and tabs as in the faulty line) and the fault code.
TEST(OperandForms, WholeLines) {
    const LineRow rows[] = {
        // X
        {"ORG", "ORG 0FFH", {".LOC 16'FF"}},
        {"ORG without operand", "ORG", {".LOC"}},
        // prefix X[,second]
        {"DI: no second text, no comma", "DI 3", {"IOFF #3"}},
        {"DI without operand", "DI", {"IOFF#"}},
        {"IP", "IP 5", {"MOVE.4 $5,A"}},
        {"IP without operand", "IP", {"MOVE.4$,A"}},
        {"LAI", "LAI 7", {"MOVE.4 #7,A"}},
        {"LAI converts", "LOOP: LAI 0FH ; init", {"LOOP: MOVE.4 #16'F,A ; init"}},
        {"LAI without data size", "LAI 7", {"MOVE #7,A"}, {.NoDataSize = true}},
        {"EI at line end", "EI", {"ION#"}},
        {"EI before comment", "EI ; c", {"ION #; c"}},
        {"tabs stay", "LAI\t7\t; c", {"MOVE.4\t#7,A\t; c"}},
        {"protected comma", "LAI ','", {"MOVE.4 #\",\",A"}},
        {"protected lower case", "LAI 'a'", {"MOVE.4 #\"a\",A"}},
        {"protected blank", "LAI ' '", {"MOVE.4 #\" \",A"}},
        {"quote at line end is no fault", "LAI x'", {"MOVE.4 #X\",A"}},
        {"quoted text runs to the end", "LAI 'end',10", {"MOVE.4 #\"e\"D\",\"0,A"}},
        {"second word", "LAI data timer", {"MOVE.4 #DATA,A timer", std::string(15, ' ') + "^ 46"}},
        // first,prefix X
        {"OP", "OP 5", {"MOVE.4 A,$5"}},
        {"OP without operand", "OP", {"MOVE.4A,$"}},
        {"OP before comment", "OP 5 ; out", {"MOVE.4 A,$5 ; out"}},
        {"XADR: comma with empty prefix", "XADR 10", {"EX.4 A,10"}},
        {"XADR without operand", "XADR", {"EX.4A,"}},
        // prefix X suffix
        {"JAM", "JAM 2", {"JUMP P^D^{{HL}}+{A}*16+2"}},
        {"JAM without operand", "JAM", {"JUMPP^D^{{HL}}+{A}*16+"}},
        {"CALT", "CALT 3", {"CALLDET {3}"}},
        {"CALT without operand", "CALT", {"CALLDET{}"}},
        {"CALL", "CALL timer", {"CALL TIMER"}},
        {"CALL without operand", "CALL", {"CALL"}},
        {"JMP with label and comment", "start: JMP data ; again", {"start: JUMP 12^DATA ; again"}},
        // ConvertPortMask
        {"ANP", "ANP 3,5", {"AND.4 #5,$3"}},
        {"ORP blank after comma", "ORP 10, 12", {"OR.4 #12,$10"}},
        {"blanks around comma go", "ANP 13 , 15", {"AND.4 #15,$13"}},
        {"both converted", "ANP 0AH,H'F", {"AND.4 #16'F,$16'A"}},
        {"empty port", "ANP ,15", {"AND.4 #15,$"}},
        {"no comma", "ANP 3 5", {"AND.4 #5,$3", "        ^ 42"}},
        {"no mask", "ANP 3", {"AND.4 #,$3", "       ^ 42"}},
        {"no operand", "ANP", {"AND.4#,$", "     ^ 42"}},
        {"caret after tabs", "\tANP\t3", {"\tAND.4\t#,$3", "\t     \t ^ 42"}},
        // A mnemonic whose replacement pushes the line past 255 characters.
        {"operand beyond the cut line", std::string(252, ' ') + "OP", {std::string(252, ' ') + "MOV"}},
    };
    for (const LineRow& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(TranslateOneLine(row.line, row.options), row.output) << "line: " << row.line;
    }
}

}  // namespace
}  // namespace zibrotan
