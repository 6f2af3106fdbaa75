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
        AppendEscapedCaretLine(caret, c.line, c.pos, 46);
        EXPECT_EQ(caret, c.caret);
        // The caret stands where the character at pos begins when shown.
        std::string shownBefore;
        AppendWithControlsEscaped(shownBefore, c.line.substr(0, std::min<size_t>(c.line.size(), c.pos - 1)));
        const size_t padding = c.pos - 1 > static_cast<int>(c.line.size()) ? c.pos - 1 - c.line.size() : 0;
        EXPECT_EQ(caret.find('^'), shownBefore.size() + padding);
    }
}

TEST(SourceEncoding, MarksThatCannotBeTranslated) {
    struct Case {
        const char* id;
        std::string firstBytes;
        std::string encoding;
    };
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
        EXPECT_EQ(UnreadableEncoding(c.firstBytes), c.encoding);
    }
    EXPECT_EQ(UnreadableEncodingAdvice("UTF-16 (little-endian)").substr(0, 40),
              "it is UTF-16 (little-endian) text; save ");
}

}  // namespace
}  // namespace zibrotan
