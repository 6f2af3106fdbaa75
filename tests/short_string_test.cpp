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
