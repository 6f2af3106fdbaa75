// ORG, RES, END, CSEG, DSEG and BASE, and symbol definitions by EQU and SET.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace zibrotan::testing {
namespace {

// ORG becomes .LOC and RES becomes .BLK.8, and the operand goes through the expression conversion,
// so 0FH turns into 16'F and $ into APC. The operand ends at its first blank or comma. Whatever
// stands after that is a fault: a caret line follows, and the row ends with the expected code. In
// ".BLK.8 4,5" eight characters precede the comma, so the caret has eight blanks before it. In
// "RES 10 + 2" the caret stands under the '+', not under the blank.
TEST(Directive, OrgAndResConvertTheirOperand) {
    ExpectSameUnderBothSizes({
        {"label and ORG", "start: ORG 100", {"start: .LOC 100"}},
        {"RES", "RES 4", {".BLK.8 4"}},
        {"lower case, hex and comment", "org 0FH ; reset", {".LOC 16'F ; reset"}},
        {"location counter", "\tORG\t$+2", {"\t.LOC\tAPC+2"}},
        {"character constant", "RES 'A'", {".BLK.8 \"A\""}},
        {"ORG alone", "ORG", {".LOC"}},
        {"text after the operand", "RES 4,5", {".BLK.8 4,5", "        ^ 46"}, 46},
        {"blank ends the operand", "RES 10 + 2", {".BLK.8 10 + 2", "          ^ 46"}, 46},
    });
}

// The operand of END, CSEG and DSEG is passed over as written; for CSEG and
// DSEG it ends up inside the comment of the replacement text.
TEST(Directive, EndAndSegmentsPassTheirOperandOver) {
    // These operands are scanned only for quotes and the comment. A quoted ';' starts no comment,
    // and a whole constant such as 'A' is stepped over. A quote left open gives code 2, with the
    // caret just past the quote at the line end: ".END '" puts six blanks before it. CSEG and DSEG
    // become .APC 0 and .APC 1, followed by "; " and the mnemonic in upper case.
    ExpectSameUnderBothSizes({
        {"END with operand and comment", "END start ; text", {".END start ; text"}},
        {"END alone", "END", {".END"}},
        {"END keeps case and NEC syntax", "end Start+0FH", {".END Start+0FH"}},
        {"CSEG", "CSEG", {".APC    0 ; CSEG"}},
        {"cseg in lower case", "cseg", {".APC    0 ; CSEG"}},
        {"DSEG with comment", "DSEG ; data", {".APC    1 ; DSEG ; data"}},
        {"CSEG with operand", "CSEG start", {".APC    0 ; CSEG start"}},
        {"DSEG with operand and comment", "L: DSEG x ; c", {"L: .APC    1 ; DSEG x ; c"}},
        {"quoted semicolon is no comment", "CSEG ';' ; c", {".APC    0 ; CSEG ';' ; c"}},
        {"quote at the line end", "END '", {".END '", "      ^ 2"}, 2},
        {"a character constant is stepped over whole", "END 'A'", {".END 'A'"}},
        {"quote at the end after a word", "END start'", {".END start'", "           ^ 2"}, 2},
    });
}

// The radix words BIN, OCT, DEC and HEX match in any case and become the decimal constants 10'2,
// 10'8, 10'10 and 10'16. Any other identifier is upper-cased and passed on, so "hexa" is no radix
// word. A number is no identifier: "BASE 16" puts its caret under the 1, at column six.
TEST(Directive, BaseRadixWords) {
    // Four runs of ten letters, of which only the first 32 survive: three runs and "ab".
    const std::string word40 = "abcdefghijabcdefghijabcdefghijabcdefghij";
    ExpectSameUnderBothSizes({
        {"hex", "BASE hex", {".BASE 10'16"}},
        {"bin in lower case", "base bin", {".BASE 10'2"}},
        {"Oct", "BASE Oct", {".BASE 10'8"}},
        {"dEC", "BASE dEC", {".BASE 10'10"}},
        {"HEX", "BASE HEX", {".BASE 10'16"}},
        {"other identifier", "BASE timer", {".BASE TIMER"}},
        {"radix word with more letters", "BASE hexa", {".BASE HEXA"}},
        {"40 letters cut to 32", "BASE " + word40, {".BASE ABCDEFGHIJABCDEFGHIJABCDEFGHIJAB"}},
        {"blanks and comment stay", "BASE  hex ; c", {".BASE  10'16 ; c"}},
        {"BASE alone", "BASE", {".BASE"}},
        {"BASE and a comment", "BASE ; c", {".BASE ; c"}},
        {"number is no identifier", "BASE 16", {".BASE 16", "      ^ 46"}, 46},
        {"text after the word", "BASE hex,2", {".BASE 10'16,2", "           ^ 46"}, 46},
    });
}

// EQU becomes "=" and SET becomes "==", the keyword in any case. The defined name keeps its case,
// while names inside the expression are upper-cased. Blanks inside the expression stay part of it,
// but the blanks before a comment are dropped, so "10 ; text" ends as "10; text". A comma ends the
// expression: in "count = 10,20" ten characters precede the caret.
TEST(SymbolDefinition, EquAndSet) {
    ExpectSameUnderBothSizes({
        {"EQU", "count EQU 10", {"count = 10"}},
        {"set with comment", "data set 10 ; text", {"data == 10; text"}},
        {"blanks inside the expression", "count EQU 10 + 20 ; text", {"count = 10 + 20; text"}},
        {"character constant", "data equ 'a'", {"data = \"a\""}},
        {"name upper-cased in the expression", "data SET start", {"data == START"}},
        {"location counter", "NAME SET $+2", {"NAME == APC+2"}},
        {"Equ", "x Equ 1", {"x = 1"}},
        {"sEt", "y sEt 2", {"y == 2"}},
        {"tabs", "LIMIT\tSET\t0AH\t; c", {"LIMIT\t==\t16'A; c"}},
        {"HIGH", "hi EQU HIGH 1234H", {"hi = ( 16'1234) .SR. 8"}},
        {"mnemonic as a name", "LAI EQU 5", {"LAI = 5"}},
        {"no expression", "count EQU", {"count ="}},
        {"comma after the expression", "count EQU 10,20", {"count = 10,20", "          ^ 46"}, 46},
    });
}

// The symbol definition turns blank ending off for its expression only.
TEST(SymbolDefinition, StopAtBlankRestored) {
    // The SET line faults at its comma and adds a caret line, so three source lines give four body
    // lines. The last line shows that OP's operand stops again at the blank before its comment.
    const std::vector<std::string> lines =
        BodyLines(TranslateSource("x EQU 1 ; c\r\ny SET 2,3\r\nOP 5 ; out\r\n").output);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "MOVE.4 A,$5 ; out");
}

}  // namespace
}  // namespace zibrotan::testing
