#include "scanner/short_string.h"

#include <gtest/gtest.h>

#include <string>

#include "scanner/char_classes.h"

namespace zibrotan {
namespace {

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
        const int count = surrounded.Surround(row.pos, row.count, row.before, row.after);
        const int expected =
            inserted.Replace(row.pos + row.count, 0, row.after) + inserted.Replace(row.pos, 0, row.before);
        EXPECT_EQ(surrounded.View(), inserted.View());
        EXPECT_EQ(count, expected);
        for (int pos = surrounded.Length() + 1; pos <= surrounded.Length() + 40; ++pos) {
            ASSERT_EQ(surrounded.At(pos), kEndMark) << pos;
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
