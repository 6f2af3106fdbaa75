#include "scanner/short_string.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "scanner/char_classes.h"

namespace zibrotan {
namespace {

// Every one of the 40 positions after the text reads as the end mark.
void ExpectEndMarksAfter(const ShortString<255>& text) {
    for (int pos = text.Length() + 1; pos <= text.Length() + 40; ++pos) {
        ASSERT_EQ(text.At(pos), kEndMark) << pos;
    }
}

TEST(ShortString, EditsKeepTheCapacityAndTheEndMark) {
    ShortString<5> text("abc");
    EXPECT_EQ(text.At(4), kEndMark);
    EXPECT_EQ(text.At(0), kEndMark);
    text.Insert(2, "XYZ");  // aXYZbc -> aXYZb
    EXPECT_EQ(text.View(), "aXYZb");
    text.Append("more");
    EXPECT_EQ(text.View(), "aXYZb");
    text.Insert(6, "!");  // past the end of a full text: nothing fits
    EXPECT_EQ(text.View(), "aXYZb");
    text.Delete(4, 10);
    EXPECT_EQ(text.View(), "aXY");
    text.Delete(9, 1);
    text.Set(4, '?');  // outside the text: not written
    EXPECT_EQ(text.View(), "aXY");
    text.Assign("0123456789");
    EXPECT_EQ(text.View(), "01234");
    // Replace: one edit for a delete and an insert, with the same cut.
    text.Assign("abcde");
    text.Replace(2, 1, "XYZ");  // aXYZcde -> aXYZc
    EXPECT_EQ(text.View(), "aXYZc");
    text.Replace(2, 3, "b");
    EXPECT_EQ(text.View(), "abc");
    text.Replace(4, 9, "de");  // at the end: appends
    EXPECT_EQ(text.View(), "abcde");
    text.Replace(0, 1, "");  // a position before the text acts at 1
    EXPECT_EQ(text.View(), "bcde");
    text.Delete(0, 2);  // deleting before the text does nothing
    EXPECT_EQ(text.View(), "bcde");
    const ShortString<5> copy = text;
    EXPECT_EQ(copy.View(), "bcde");
    text.Assign("0123456789");
    // Slices are clamped to the text, whatever the position and count.
    EXPECT_EQ(text.Slice(2, 3), "123");
    EXPECT_EQ(text.Slice(4, 10), "34");
    EXPECT_EQ(text.Slice(6, 1), "");
    EXPECT_EQ(text.Slice(300, 5), "");
    EXPECT_EQ(text.Slice(0, 2), "0");
    EXPECT_EQ(text.Slice(3, -1), "");
}

// Surround is the two inserts of Replace in one move: the same text, the
// same count returned, and end marks after it, whatever is cut.
TEST(ShortString, SurroundIsTwoInserts) {
    struct Row {
        const char* id;
        std::string text;
        int pos, count;
        std::string before, after;
    };
    const std::string long40(40, 'x');
    const std::string full250(250, 'f');
    const Row rows[] = {
        {"operand in the middle", "LAI 7 ; c", 5, 1, "#", ",A"},
        {"operand at the end", "LAI 7", 5, 1, "{", "}"},
        {"empty operand", "EI", 3, 0, "#", ""},
        {"tail longer than a block", "LAI 7" + long40, 5, 1, "#", ",A"},
        {"operand longer than a block", "X " + long40 + " ; c", 3, 40, "#", ",A"},
        {"texts cut at the capacity", full250 + " 12", 252, 2, "#", ",HL"},
        {"only the after text cut", full250 + "12", 251, 2, "", ",HL,A"},
        {"position past the end", "AB", 9, 1, "#", ",A"},
        {"count past the end", "AB", 2, 9, "#", ",A"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        ShortString<255> surrounded(row.text);
        ShortString<255> inserted(row.text);
        const int count = surrounded.Surround(row.pos, row.count, PaddedText(row.before), PaddedText(row.after));
        const int expected =
            inserted.Replace(row.pos + row.count, 0, row.after) + inserted.Replace(row.pos, 0, row.before);
        EXPECT_EQ(surrounded.View(), inserted.View());
        EXPECT_EQ(count, expected);
        ExpectEndMarksAfter(surrounded);
    }
}

// A padded text is put in as one block of 32 bytes: the same edit as with
// the text itself, cut the same way, with end marks after it.
TEST(ShortString, PaddedReplaceIsReplace) {
    struct Row {
        const char* id;
        std::string text;
        int pos, count;
        std::string insert;
    };
    const Row rows[] = {
        {"grows", "TDA ; x", 1, 3, "MOVE.4\tD,A"},
        {"shrinks", "\tSKAEI\t3", 2, 5, "SKIP"},
        {"at the end", "\tRC", 2, 2, "CLRC"},
        {"empty text", "LAI 3", 1, 3, ""},
        {"text of 32", "X", 1, 1, std::string(32, 'm')},
        {"text longer than a block", "X ; c", 1, 1, std::string(40, 'm')},
        {"tail longer than a block", "RC" + std::string(40, 't'), 1, 2, "CLRC"},
        {"cut at the capacity", std::string(250, 'f'), 240, 2, "ADDSKIP.4"},
        {"position past the end", "AB", 9, 1, "RET"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        ShortString<255> padded(row.text);
        ShortString<255> plain(row.text);
        EXPECT_EQ(padded.Replace(row.pos, row.count, PaddedText(row.insert)),
                  plain.Replace(row.pos, row.count, std::string_view(row.insert)));
        EXPECT_EQ(padded.View(), plain.View());
        ExpectEndMarksAfter(padded);
    }
}

// The operand field put back in one edit: the same line and the same count
// as Replace with the three texts joined, whether the pieces go in as
// blocks or the edit cuts.
TEST(ShortString, ReplaceSurroundedIsReplaceOfTheJoined) {
    struct Row {
        const char* id;
        std::string text;
        int pos, count;
        std::string before, middle, after;
    };
    const std::string long40(40, 'x');
    const std::string full250(250, 'f');
    const Row rows[] = {
        {"operand in the middle", "\tLAI\t$+3 ; c", 6, 3, "#", "APC+3", ",A"},
        {"operand at the end", "\tLAI\t$", 6, 1, "{", "APC", "}"},
        {"nothing around it", "\tORG\t0FFH", 6, 4, "", "16'FF", ""},
        {"shrinks with a tail of a block", "X HIGH(A) " + std::string(26, 't'), 3, 7, "", "(", ""},
        {"shrinks with a longer tail", "X HIGH(A) " + std::string(31, 't'), 3, 7, "", "(", ""},
        {"tail longer than a block", "LAI 7" + long40, 5, 1, "#", "7", ",A"},
        {"operand longer than a block", "X " + long40, 3, 40, "#", long40 + "y", ",A"},
        {"before longer than a block", "X 1", 3, 1, long40, "1", ""},
        {"cut at the capacity", full250 + " 12", 252, 2, "#", "10'12", ",HL"},
        {"position past the end", "AB", 9, 1, "#", "1", ",A"},
        {"count past the end", "AB", 2, 9, "#", "1", ",A"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        ShortString<255> surrounded(row.text);
        ShortString<255> replaced(row.text);
        const ShortString<255> middle(row.middle);
        const ShortString<255> joined(row.before + row.middle + row.after);
        EXPECT_EQ(surrounded.ReplaceSurrounded(row.pos, row.count, PaddedText(row.before), middle,
                                               PaddedText(row.after)),
                  replaced.Replace(row.pos, row.count, joined.View()));
        EXPECT_EQ(surrounded.View(), replaced.View());
        ExpectEndMarksAfter(surrounded);
    }
}

TEST(ShortString, TabsToBlanksTrimmed) {
    struct Row {
        const char* id;
        std::string text, kept;
    };
    const Row rows[] = {
        {"tabs inside and at the end", "10\t+ 20\t \t", "10 + 20"},
        {"blanks alone", " \t ", ""},
        {"empty", "", ""},
        {"nothing to change", "MKEYS AND 9FH", "MKEYS AND 9FH"},
        {"sixteen ending in a tab", "ABCDEFGHIJKLMNO\t", "ABCDEFGHIJKLMNO"},
        {"sixteen with no blank", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
        {"longer than a block", "A\tB" + std::string(30, ' ') + "C\t\t", "A B" + std::string(30, ' ') + "C"},
        {"long and all blank", std::string(40, '\t'), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        ShortString<255> text(row.text);
        text.TabsToBlanksTrimmed();
        EXPECT_EQ(text.View(), row.kept);
        ExpectEndMarksAfter(text);
    }
}

// An identifier is taken in one read of sixteen where it fits, and character
// by character where it does not: both as the classes say, for every byte
// that can end it, at the start of a line and at the end of a full one.
TEST(ShortString, TakeIdentifierFollowsTheClasses) {
    for (int length : {0, 1, 5, 15, 16, 17, 32, 33, 40}) {
        for (int code = 0; code < 256; ++code) {
            for (int lead : {0, 240}) {
                std::string text(static_cast<size_t>(lead), ' ');
                for (int i = 0; i < length; ++i) text += static_cast<char>(i == 0 ? 'k' : "aZ9_?"[i % 5]);
                text += static_cast<char>(code);
                text += "xyz";
                const ShortString<255> line(text);
                int expectedEnd = lead + 1;
                if (InClass(line.At(expectedEnd), kIdentLead)) {
                    while (InClass(line.At(expectedEnd), kIdentFollow)) ++expectedEnd;
                }
                ShortString<32> word("an older and longer word, 32 ch");
                char stop = 0;
                const int end = line.TakeIdentifier(lead + 1, word, stop);
                SCOPED_TRACE(testing::Message() << "length " << length << ", byte " << code << ", at " << lead + 1);
                ASSERT_EQ(end, expectedEnd);
                ASSERT_EQ(stop, line.At(end));
                std::string expected(line.Slice(lead + 1, end - lead - 1));
                if (expected.size() > 32) expected.resize(32);
                for (char& c : expected) c = UpperCase(c);
                ASSERT_EQ(word.View(), expected);
                for (int pos = word.Length() + 1; pos <= 64; ++pos) ASSERT_EQ(word.At(pos), kEndMark) << pos;
            }
        }
    }
    // Past the text, and past the buffer: no identifier, and the end mark.
    const ShortString<255> line(std::string(255, 'a'));
    for (int pos : {256, 272, 288, 300}) {
        ShortString<32> word("old");
        char stop = 0;
        EXPECT_EQ(line.TakeIdentifier(pos, word, stop), pos);
        EXPECT_EQ(stop, kEndMark);
        EXPECT_TRUE(word.Empty());
    }
}

// The block copies (sixteen bytes, or eight twice on the portable path) and
// the long path upper-case by the one rule: only "a" to "z" change, every
// other byte, those above 127 included, stays. Every byte at every place of
// a block, and end marks after the copy however long the old text was.
TEST(ShortString, AssignUpperCaseChangesOnlyAToZ) {
    for (int first : {0, 1}) {
        std::string bytes;
        for (int i = 0; i < 255; ++i) bytes += static_cast<char>(first + i);
        const ShortString<255> source(bytes);
        for (int count : {1, 7, 8, 9, 15, 16, 17, 33}) {
            for (int pos = 1; pos + count - 1 <= 255; ++pos) {
                ShortString<32> word("an older and longer word, 32 ch");
                word.AssignUpperCase(source, pos, count);
                std::string expected = bytes.substr(static_cast<size_t>(pos - 1), static_cast<size_t>(count));
                if (expected.size() > 32) expected.resize(32);
                for (char& c : expected) c = UpperCase(c);
                SCOPED_TRACE(testing::Message() << "from byte " << first + pos - 1 << ", " << count);
                ASSERT_EQ(word.View(), expected);
                for (int at = word.Length() + 1; at <= 64; ++at) ASSERT_EQ(word.At(at), kEndMark) << at;
            }
        }
    }
}

TEST(CharClasses, EveryCodeIsInTheRightClasses) {
    for (int code = 0; code < 256; ++code) {
        const char c = static_cast<char>(code);
        const bool upper = code >= 'A' && code <= 'Z';
        const bool lower = code >= 'a' && code <= 'z';
        const bool digit = code >= '0' && code <= '9';
        SCOPED_TRACE(code);
        EXPECT_EQ(InClass(c, kBlank), code == ' ' || code == '\t');
        EXPECT_EQ(InClass(c, kIdentLead), upper || lower);
        EXPECT_EQ(InClass(c, kIdentFollow), upper || lower || digit || code == '?' || code == '_');
        EXPECT_EQ(InClass(c, kHexDigit), digit || (code >= 'A' && code <= 'F'));
        EXPECT_EQ(InClass(c, kNumberChar), digit || (code >= 'A' && code <= 'F') || code == 'H' || code == 'O' ||
                                               code == 'Q' || code == 'X');
        EXPECT_EQ(InClass(c, kNameChar), upper || lower || digit);
        EXPECT_EQ(InClass(c, kUpperFollow), upper || digit || code == '?' || code == '_');
        EXPECT_EQ(InClass(c, kOperandChar),
                  code != ',' && code != ';' && code != '\'' && code != ' ' && code != '\t' && code != '\r');
        EXPECT_EQ(UpperCase(c), lower ? static_cast<char>(code - 32) : c);
    }
    EXPECT_EQ(kCharClasses[static_cast<unsigned char>(kEndMark)], 0);
}

}  // namespace
}  // namespace zibrotan
