// NEC expression text to CALM expression text: rows of (before, after).
#include "operands/expression.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zibrotan {
namespace {

// One named case: the text given to the conversion and the exact text expected back.
struct Row {
    const char* id;
    std::string before;
    std::string after;
};

// ConvertExpression edits the LineText in place. A row longer than 255 characters would already be
// cut when it is copied in, so such a row would test the buffer rather than the conversion.
std::string Convert(const std::string& before) {
    EXPECT_LE(before.size(), 255u) << "a row must fit the buffer";
    LineText text(before);
    ConvertExpression(text);
    return std::string(text.View());
}

// SCOPED_TRACE tags every failure with the row's id. The size is checked apart from the text, so a
// length difference is reported even when the printed texts look alike.
void RunRows(std::initializer_list<Row> rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const std::string result = Convert(row.before);
        EXPECT_EQ(result, row.after) << "before: " << row.before;
        EXPECT_EQ(result.size(), row.after.size());
    }
}

// "X+" written n times: a filler that the conversion leaves as it is.
std::string P(int n) {
    // P(n) gives 2n characters, so P(125) is 250 characters and P(127) is 254.
    std::string text;
    for (int i = 0; i < n; ++i) text += "X+";
    return text;
}

std::string Repeat(std::string_view piece, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += piece;
    return text;
}

// A number begins with a digit, and its suffix gives the radix: H or X for 16, B for 2, D for 10,
// Q or O for 8. B and D count as digits when more hex digits and an H follow, as in 1BH. Only hex
// numbers drop one leading zero, and only when a digit remains: 00H gives 16'0, 000FH gives
// 16'00F. Digits outside the radix leave the text unchanged, as in 12B or 19Q.
TEST(ConvertExpression, Numbers) {
    RunRows({
        {"plain 0", "0", "0"},
        {"plain 12", "12", "12"},
        {"plain 9", "9", "9"},
        {"hex H", "0FFH", "16'FF"},
        {"hex X", "0FFX", "16'FF"},
        {"single zero kept", "0H", "16'0"},
        {"one of two zeros dropped", "00H", "16'0"},
        {"only one zero dropped", "000FH", "16'00F"},
        {"zero then 8", "080H", "16'80"},
        {"B before H is a digit", "1BH", "16'1B"},
        {"zero dropped before B digit", "0BH", "16'B"},
        {"B inside hex number", "1B0H", "16'1B0"},
        {"D before H is a digit", "10DH", "16'10D"},
        {"AD then H", "0ADH", "16'AD"},
        {"binary", "10B", "2'10"},
        {"binary zero", "0B", "2'0"},
        {"binary keeps leading zero", "0101B", "2'0101"},
        {"B after 2 is a digit", "12B", "12B"},
        {"B after 2 alone", "2B", "2B"},
        {"second B is no suffix", "1BB", "1BB"},
        {"decimal", "12D", "10'12"},
        {"decimal 1", "1D", "10'1"},
        {"D after hex digit is a digit", "0AD", "0AD"},
        {"D suffix after decimal digits 8 and 9", "99D", "10'99"},
        {"octal Q", "7Q", "8'7"},
        {"octal O", "17O", "8'17"},
        {"octal 10Q", "10Q", "8'10"},
        {"9 is no octal digit", "19Q", "19Q"},
        {"8 is no octal digit", "8O", "8O"},
        {"no suffix E", "1E", "1E"},
        {"no suffix 12AB", "12AB", "12AB"},
        {"letter first is a word", "FFH", "FFH"},
        {"suffix need not end token", "1HX", "16'1X"},
        {"after a word", "XYZ+0AH", "XYZ+16'A"},
        {"in parentheses", "(0FH)", "(16'F)"},
        {"two numbers", "0FFH,10B", "16'FF,2'10"},
        {"scan goes on after suffix", "101B+1", "2'101+1"},
        {"digit after $ begins a number", "$1B", "$2'1"},
        {"word with digits", "LOOP1+2", "LOOP1+2"},
        {"two-letter word with 1B", "AB1B", "AB1B"},
        {"one letter and digit", "X1", "X1"},
    });
}

// After the prefix letter and quote, the digits are copied as written, in any case and with no
// zero dropped. They end at the first character outside the radix. With no digit, or with a quote
// after the digits, that quote starts a character constant instead.
TEST(ConvertExpression, RadixConstants) {
    RunRows({
        {"B'", "B'101", "2'101"},
        {"H'", "H'FF", "16'FF"},
        {"X'", "X'1F", "16'1F"},
        {"D'", "D'99", "10'99"},
        {"O'", "O'17", "8'17"},
        {"Q'", "Q'17", "8'17"},
        {"digits not examined again", "H'1B", "16'1B"},
        {"no zero dropped", "H'0F", "16'0F"},
        {"lower-case digits kept", "X'ab", "16'ab"},
        {"lower-case digits are digits of the radix", "X'a1B", "16'a1B"},
        {"D' takes decimal digits only", "D'A1", "D\"A\""},
        {"decimal stops at A", "D'1A", "10'1A"},
        {"binary stops at B", "B'1B", "2'1B"},
        {"trailing H stays", "H'FFH", "16'FFH"},
        {"no binary digit: quote is a constant", "B'2", "B\"2"},
        {"no hex digit: quote is a constant", "H'G", "H\"G"},
        {"closing quote begins a constant", "H'FF'+1", "16'FF\"+\""},
        {"in an expression", "1+H'0A", "1+16'0A"},
    });
}

// A constant takes its quote, one character and the position after it: the quotes become double
// quotes whatever stands third. So 'AB' gives "A"" and D'A1 gives D"A". A lone quote becomes one
// double quote.
TEST(ConvertExpression, CharacterConstants) {
    RunRows({
        {"upper", "'A'", "\"A\""},
        {"lower kept", "'a'", "\"a\""},
        {"followed by text", "'A'+1", "\"A\"+1"},
        {"quote as character", "'''", "\"'\""},
        {"double quote doubled", "'\"'", "\"\"\"\""},
        {"two characters", "'AB'", "\"A\"\""},
        {"single quote", "'", "\""},
        {"comma protected", "','", "\",\""},
        {"before a number", "'A'+0FH", "\"A\"+16'F"},
    });
}

// HIGH and LOW become "(" and append NEC text to the end of the whole expression, which the scan
// converts when it reaches it. So HIGH LOW X gives ( ( X) .SR. 8) .AND. 16'FF. Operator words
// match only as whole words, and a dot is no part of a word, so X.AND.Y gains dots.
TEST(ConvertExpression, Words) {
    RunRows({
        {"HIGH", "HIGH ADDR", "( ADDR) .SR. 8"},
        {"LOW", "LOW ADDR", "( ADDR) .AND. 16'FF"},
        {"HIGH sum", "HIGH X+1", "( X+1) .SR. 8"},
        {"HIGH parenthesised", "HIGH(ADDR+1)", "((ADDR+1)) .SR. 8"},
        {"LOW with AND", "LOW X AND 0FH", "( X .AND. 16'F) .AND. 16'FF"},
        {"HIGH LOW", "HIGH LOW X", "( ( X) .SR. 8) .AND. 16'FF"},
        {"HIGH alone", "HIGH", "() .SR. 8"},
        {"LOW alone", "LOW", "() .AND. 16'FF"},
        {"SHL", "X SHL 2", "X .SL. 2"},
        {"SHR", "X SHR 2", "X .SR. 2"},
        {"NOT", "NOT X", ".NOT. X"},
        {"NOT NOT", "NOT NOT X", ".NOT. .NOT. X"},
        {"AND OR", "A AND B OR C", "A .AND. B .OR. C"},
        {"XOR", "A XOR B", "A .XOR. B"},
        {"MOD", "A MOD 10", "A .MOD. 10"},
        {"SHR AND", "ADDR SHR 4 AND 0FH", "ADDR .SR. 4 .AND. 16'F"},
        {"HIGHX", "HIGHX", "HIGHX"},
        {"NOTX", "NOTX", "NOTX"},
        {"ANDOR", "ANDOR", "ANDOR"},
        {"word containing MOD", "MODE MOD 2", "MODE .MOD. 2"},
        {"CALM operators not recognised", "X.AND.Y", "X..AND..Y"},
        {"word of 34 characters passed whole", Repeat("W", 32) + "1B+0FH", Repeat("W", 32) + "1B+16'F"},
        {"long word beginning with NOT", "NOT" + Repeat("X", 40) + " NOT 1", "NOT" + Repeat("X", 40) + " .NOT. 1"},
    });
}

// A letter or digit after $ makes it part of a name and it stays; an underscore does not. With $$,
// each $ is converted on its own.
TEST(ConvertExpression, LocationCounter) {
    RunRows({
        {"alone", "$", "APC"},
        {"plus", "$+2", "APC+2"},
        {"minus", "$-1", "APC-1"},
        {"twice", "$$", "APCAPC"},
        {"in expression", "($+3) AND 0FH", "(APC+3) .AND. 16'F"},
        {"before digit", "$1", "$1"},
        {"before letter", "$A", "$A"},
        {"before lower letter", "$a", "$a"},
        {"before underscore", "$_", "APC_"},
    });
}

// A name that begins with one letter stays the symbol it is: its digits are
// no number, and an operator word inside it is no operator.
TEST(ConvertExpression, OneLetterNames) {
    // Numbers and radix constants that begin after the name are still converted, as R2D+10B shows.
    RunRows({
        {"A1B", "A1B", "A1B"},
        {"A12H", "A12H", "A12H"},
        {"R2D", "R2D", "R2D"},
        {"T1H", "T1H", "T1H"},
        {"B1Q", "B1Q", "B1Q"},
        {"X_AND", "X_AND", "X_AND"},
        {"P_HIGH", "P_HIGH", "P_HIGH"},
        {"question mark", "A?1B", "A?1B"},
        {"in an expression", "R2D+10B", "R2D+2'10"},
        {"operator after it", "R2D AND 0FH", "R2D .AND. 16'F"},
        {"HIGH of it", "HIGH P_HIGH", "( P_HIGH) .SR. 8"},
        {"radix constant still converted", "H'FF", "16'FF"},
        {"name then quote", "H1'A'", "H1\"A\""},
        {"X1", "X1", "X1"},
        {"$1B", "$1B", "$2'1"},
    });
}

// A plain operand is copied rather than converted, so it must come back
// from the conversion as it is: every word of up to four characters of
// "A" to "Z", digits, "?" and "_". Of the words of letters alone the
// conversion changes exactly those that are no plain operand: the operator
// words, which both consult.
TEST(ConvertExpression, PlainOperandComesBackUnchanged) {
    // Thirty-eight characters give 38 + 38² + 38³ + 38⁴ = 2,141,490 words of one to four
    // characters.
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789?_";
    int plain = 0, operatorWords = 0;
    LineText text;
    std::string word;
    // A generic lambda cannot name itself, so it receives itself as self. The word is grown and
    // shrunk in place during the depth-first walk.
    const auto visit = [&](const auto& self, int length) -> void {
        if (!word.empty()) {
            text.Assign(word);
            ConvertExpression(text);
            const bool changed = text.View() != word;
            // IsPlainOperand decides which words count as plain. A letters-only word it rejects
            // must be changed by the conversion, and the count below shows there are nine such
            // words.
            if (IsPlainOperand(word)) {
                ++plain;
                ASSERT_FALSE(changed) << word << " became " << text.View();
            } else if (word.find_first_not_of(kAlphabet.substr(0, 26)) == std::string::npos) {
                ++operatorWords;
                ASSERT_TRUE(changed) << word << " is no plain operand, yet stays";
            }
        }
        if (length == 4) return;
        for (char c : kAlphabet) {
            word.push_back(c);
            self(self, length + 1);
            word.pop_back();
            // An ASSERT returns only from the current call, so the walk stops here after the first
            // fatal failure instead of reporting thousands.
            if (::testing::Test::HasFatalFailure()) return;
        }
    };
    visit(visit, 0);
    EXPECT_EQ(operatorWords, 9);  // HIGH LOW SHL SHR MOD NOT AND XOR OR
    EXPECT_GT(plain, 1000000);
}

TEST(ConvertExpression, EmptyTextStaysEmpty) { RunRows({{"empty", "", ""}}); }

// Edits that reach position 255: what does not fit is lost from the end, and
// the positions of the rule are still used as stated.
TEST(ConvertExpression, Capacity) {
    // The traces show the suffix removed first, then the prefix inserted with the excess cut, then
    // the zero dropped. For example, "0FF+" plus 250 characters is 254; adding "16'" gives 257,
    // cut to 255. Dropping the zero then leaves "16'FF+" followed by P(124).
    RunRows({
        {"prefix pushes last digit out, zero still dropped", P(125) + "0FFH", P(125) + "16'F"},
        {"prefix at start loses the end", "0FFH+" + P(125), "16'FF+" + P(124)},
        {"APC just fits", P(126) + "$", P(126) + "APC"},
        {"PC lost", P(127) + "$", P(127) + "A"},
        {"second dot lost", P(125) + " NOT", P(125) + " .NOT"},
        {"appended text cut", P(124) + "LOW X", P(124) + "( X) AN"},
    });
}

// Texts that grow at every token: the pass must end, stay inside the buffer
// and keep the first 255 characters of each edit.
TEST(ConvertExpression, NeverOutgrowsTheBuffer) {
    // Each input is 255 characters long and each result fills the buffer exactly. For example, 0H+
    // becomes the five characters 16'0+, so 51 fit. The pass must stop at the buffer's end, not
    // convert text already pushed out.
    RunRows({
        {"255 quotes", Repeat("'", 255), Repeat("\"'\"", 85)},
        {"255 dollars", Repeat("$", 255), Repeat("APC", 85)},
        {"85 double-quote constants", Repeat("'\"'", 85), Repeat("\"", 255)},
        {"HIGH repeated", Repeat("HIGH ", 51), Repeat("( ", 51) + Repeat(") S", 51)},
        {"LOW repeated", Repeat("LOW ", 63) + "LOW", Repeat("( ", 63) + "(" + Repeat(") ", 64)},
        {"HIGH run together is one word", Repeat("HIGH", 63), Repeat("HIGH", 63)},
        {"hex numbers", Repeat("0H+", 85), Repeat("16'0+", 51)},
        {"binary numbers", Repeat("1B+", 85), Repeat("2'1+", 63) + "2'1"},
        {"NOT repeated", Repeat("NOT ", 63) + "NOT", Repeat(".NOT. ", 42) + ".NO"},
    });
}

}  // namespace
}  // namespace zibrotan
