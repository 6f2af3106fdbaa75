// Source bytes as a person meets them: control bytes escaped for a terminal
// with the caret kept under its character, and the encodings a source's
// first bytes announce.
#include <gtest/gtest.h>

#include <string>

#include "scanner/shown_text.h"
#include "translation/source_encoding.h"

namespace zibrotan {
namespace {

TEST(ShownText, ControlsEscapedForATerminal) {
    struct Case {
        const char* id;
        std::string bytes, shown;
    };
    const Case cases[] = {
        {"plain text and tabs as they are", "\tLAI\t5 ; ok", "\tLAI\t5 ; ok"},
        {"a title and a clear-screen sequence", "; \033]0;owned\007\033[2J", "; \\x1B]0;owned\\x07\\x1B[2J"},
        {"NUL, CR inside a line, DEL", std::string("a\0b\rc\x7F", 6), "a\\x00b\\x0Dc\\x7F"},
        {"a C1 byte outside UTF-8 (CSI)",
         "x\x9B"
         "2J",
         "x\\x9B2J"},
        {"a C1 control in UTF-8",
         "x\xC2\x9B"
         "2J",
         "x\\xC2\\x9B2J"},
        {"UTF-8 characters as they are", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a continuation byte of a character is no C1 control", "\xE2\x80\x9C", "\xE2\x80\x9C"},
        {"bytes above 0x9F outside UTF-8 as they are (a DOS code page)", "\xE9\xFC", "\xE9\xFC"},
        {"a cut sequence: its C1-range byte escaped", "\xE2\x80", "\xE2\\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::string shown;
        AppendWithControlsEscaped(shown, c.bytes);
        EXPECT_EQ(shown, c.shown);
    }
}

// The caret line mirrors the line up to pos: tabs and blanks are copied, every other column
// becomes a space, and an escaped byte takes as many spaces as its escape has characters.
TEST(ShownText, CaretStaysUnderItsCharacterAfterEscapes) {
    struct Case {
        const char* id;
        std::string line;
        int pos;
        std::string caret;
    };
    const Case cases[] = {
        {"no control: a space a byte, blanks and tabs copied", "\tLAI\t5 6", 8, "\t   \t  ^ 46"},
        {"an escaped byte takes four columns", "\033X Y", 4, "      ^ 46"},
        {"a C1 control in UTF-8 takes eight", "\xC2\x9B Y", 4, "         ^ 46"},
        {"past the end of the line", "\x07", 3, "     ^ 46"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::string caret;
        // The last argument is printed after the caret and a space, which is why every expected
        // caret line ends in "^ 46".
        AppendEscapedCaretLine(caret, c.line, c.pos, 46);
        EXPECT_EQ(caret, c.caret);
        // The caret stands where the character at pos begins when shown.
        std::string shownBefore;
        // The line's first pos - 1 bytes, cut to the line's length, are escaped the same way; the
        // caret should stand at the width of that escaped prefix.
        AppendWithControlsEscaped(shownBefore, c.line.substr(0, std::min<size_t>(c.line.size(), c.pos - 1)));
        // A pos past the end adds one column for each missing position. For "\x07" at pos 3, the
        // escaped prefix "\x07" is four characters and the padding is 3 - 1 - 1 = 1, so the caret
        // is at index 5.
        const size_t padding = c.pos - 1 > static_cast<int>(c.line.size()) ? c.pos - 1 - c.line.size() : 0;
        // The caret line holds no other '^', so the first one found is the caret itself.
        EXPECT_EQ(caret.find('^'), shownBefore.size() + padding);
    }
}

// On a terminal a character takes its display columns, whatever its bytes:
// the caret line gives each character as many spaces.
TEST(ShownText, CaretCountsDisplayColumns) {
    struct Case {
        const char* id;
        std::string line;
        int pos;
        std::string caret;
    };
    // For the first row, "\tLAI\t" is copied as tab, three spaces, tab, and the two two-byte
    // characters plus the blank give three more spaces. That puts the caret under byte 11, the
    // "6".
    const Case cases[] = {
        {"two-byte characters take one column each", "\tLAI\t\xC3\xA9\xC3\xA9 6", 11, "\t   \t   ^ 46"},
        {"a three-byte character that is not wide, one", "\xE2\x82\xACX", 4, " ^ 46"},
        {"a CJK character takes two", "\xE6\xBC\xA2X", 4, "  ^ 46"},
        {"a full-width letter two", "\xEF\xBC\xA1X", 4, "  ^ 46"},
        {"a wide emoji two", "\xF0\x9F\x98\x80X", 5, "  ^ 46"},
        {"a combining mark none", "e\xCC\x81X", 4, " ^ 46"},
        {"a byte outside UTF-8 (a DOS code page) one", "\xE9X", 2, " ^ 46"},
        {"a cut sequence one column a byte", "\xE6\xBCX", 3, "  ^ 46"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::string caret;
        AppendEscapedCaretLine(caret, c.line, c.pos, 46);
        EXPECT_EQ(caret, c.caret);
    }
}

TEST(ShownText, DisplayWidthAtTheEdgesOfItsBlocks) {
    struct Case {
        char32_t codePoint;
        int width;
    };
    // Each pair is a code point and its expected width of 0, 1 or 2. The points sit on either side
    // of a range's first or last code, so an off-by-one bound in DisplayWidth shows here.
    const Case cases[] = {
        {U'A', 1},    {0xE9, 1},    {0x02FF, 1},  {0x0300, 0},  {0x036F, 0},   {0x0370, 1},  {0x10FF, 1},
        {0x1100, 2},  {0x115F, 2},  {0x1160, 1},  {0x2E7F, 1},  {0x2E80, 2},   {0x303E, 2},  {0x303F, 1},
        {0x3040, 2},  {0x4E00, 2},  {0xA4CF, 2},  {0xA4D0, 1},  {0xAC00, 2},   {0xD7A3, 2},  {0xD7A4, 1},
        {0x200B, 0},  {0xFE0F, 0},  {0xFF01, 2},  {0xFF61, 1},  {0x1F2FF, 1},  {0x1F600, 2}, {0x1F650, 1},
        {0x1F923, 2}, {0x20000, 2}, {0x3FFFD, 2}, {0x3FFFE, 1}, {0x10FFFF, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.codePoint));
        EXPECT_EQ(DisplayWidth(c.codePoint), c.width);
    }
}

TEST(SourceEncoding, MarksThatCannotBeTranslated) {
    struct Case {
        const char* id;
        std::string firstBytes;
        std::string encoding;
    };
    // A UTF-32 mark begins with the bytes of a UTF-16 little-endian one, so both must be told
    // apart by the bytes after them. Two bytes alone still count as UTF-16, while three bytes that
    // only start like UTF-32 are readable.
    const Case cases[] = {
        {"UTF-16 little-endian", "\xFF\xFEL\0", "UTF-16 (little-endian)"},
        {"UTF-16 big-endian", "\xFE\xFF\0L", "UTF-16 (big-endian)"},
        {"UTF-32 little-endian", std::string("\xFF\xFE\0\0", 4), "UTF-32 (little-endian)"},
        {"UTF-32 big-endian", std::string("\0\0\xFE\xFF", 4), "UTF-32 (big-endian)"},
        {"UTF-16 little-endian, two bytes only", "\xFF\xFE", "UTF-16 (little-endian)"},
        {"a UTF-8 mark is read", "\xEF\xBB\xBF\t", ""},
        {"plain text", "\tNOP", ""},
        {"empty", "", ""},
        {"a source that only begins like UTF-32", std::string("\0\0\xFE", 3), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // An empty name means the source can be read: a UTF-8 mark, plain text or no bytes at all.
        EXPECT_EQ(UnreadableEncoding(c.firstBytes), c.encoding);
    }
    // Only the first 40 characters of the advice are checked: the encoding's name and the start of
    // what it tells the user to do.
    EXPECT_EQ(UnreadableEncodingAdvice("UTF-16 (little-endian)").substr(0, 40),
              "it is UTF-16 (little-endian) text; save ");
}

}  // namespace
}  // namespace zibrotan
