// DB and DET: expression items converted in place, string items split off
// into ".ASCII" lines, and the lines written in the right order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace zibrotan::testing {
namespace {

std::string Repeat(size_t count, char c) { return std::string(count, c); }

TEST(DataList, ItemsAndStringsSplitIntoLines) {
    ExpectSameUnderBothSizes({
        {"label, number, string, number, comment",
         "start: DB 1,'DATA',2 ; text",
         {"start: .DATA.8 1", "\t.ASCII\t\"DATA\"", "\t.8\t2; text"}},
        {"two strings between numbers",
         "DB 1,'AB',2,'DE',3",
         {".DATA.8 1", "\t.ASCII\t\"AB\"", "\t.8\t2", "\t.ASCII\t\"DE\"", "\t.8\t3"}},
        {"ends with a string", "DB 1,2,'AB'", {".DATA.8 1,2", "\t.ASCII\t\"AB\""}},
        {"strings only", "DB 'AB','DE'", {"\t.ASCII\t\"AB\"", "\t.ASCII\t\"DE\""}},
        {"string then number", "DB 'STOP',0", {"\t.ASCII\t\"STOP\"", "\t.8\t0"}},
        {"blanks around the commas",
         "DB 1 , 2 , 'X' , 'YZ' , 3",
         {".DATA.8 1, 2, \"X\"", "\t.ASCII\t\"YZ\"", "\t.8\t3"}},
        {"tabs between the fields", "TAB:\tDB\t1,\t'AB'\t,\t2", {"TAB:\t.DATA.8\t1", "\t.ASCII\t\"AB\"", "\t.8\t2"}},
        {"DET is DB", "DET 1,2", {".DATA.8 1,2"}},
        {"det in lower case with a string", "det 1,'AB'", {".DATA.8 1", "\t.ASCII\t\"AB\""}},
        {"every item converted on its own",
         "DB 0FH,101B,'a',$,HIGH X,LOW X",
         {".DATA.8 16'F,2'101,\"a\",APC,( X) .SR. 8,( X) .AND. 16'FF"}},
        {"blanks inside an item belong to it", "DB 10 + 20 ; c", {".DATA.8 10 + 20; c"}},
        {"no items", "DB", {".DATA.8"}},
        {"empty item", "DB 1,,2", {".DATA.8 1,,2"}},
        {"comma after a string", "DB 'AB',", {"\t.ASCII\t\"AB\"", "\t.8\t"}},
        {"comment after a string that is not last", "DB 'AB',1 ; c", {"\t.ASCII\t\"AB\"", "\t.8\t1; c"}},
    });
}

TEST(DataList, ItemKinds) {
    ExpectSameUnderBothSizes({
        {"one character is a constant", "DB 'A'", {".DATA.8 \"A\""}},
        {"three quotes are the quote constant", "DB '''", {".DATA.8 \"'\""}},
        {"lone quote at the end is an expression", "DB 1,'", {".DATA.8 1,\""}},
        {"empty string", "DB ''", {"\t.ASCII\t\"\""}},
        {"empty string then number", "DB '',1", {"\t.ASCII\t\"\"", "\t.8\t1"}},
        {"double quote doubled", "DB 'ON\"OFF'", {"\t.ASCII\t\"ON\"\"OFF\""}},
        {"case of the text kept", "DB 'ab'", {"\t.ASCII\t\"ab\""}},
        {"blanks, tab and semicolon inside", "DB ' a;\tb '", {"\t.ASCII\t\" a;\tb \""}},
        {"unterminated", "DB 'AB", {"\t.ASCII\t\"AB\""}},
        {"unterminated runs over the comment", "DB 'AB ; text", {"\t.ASCII\t\"AB ; text\""}},
    });
}

// Anything but a comma or a comment after a string ends the list: the rest
// of the line is not written as a line of its own, so the marker lines carry
// a copy of it.
TEST(DataList, TextAfterAStringIsAFault) {
    ExpectSameUnderBothSizes({
        {"quote inside a string", "DB 'AB''DE'", {"\t.ASCII\t\"AB\"", "^ \t.8\t'DE'", "^ \t  \t^ 46"}, 46},
        {"word after the last string",
         "DB 'AB' X ; text",
         {"\t.ASCII\t\"AB\"", "^ \t.8\t X ; text", "^ \t  \t ^ 46"},
         46},
        {"string after a string",
         "DB 1,'AB' 'CD'",
         {".DATA.8 1", "\t.ASCII\t\"AB\"", "^ \t.8\t 'CD'", "^ \t  \t ^ 46"},
         46},
        {"label kept, then the fault",
         "MSG: DB 'AB''CD'",
         {"MSG:\t.ASCII\t\"AB\"", "^ \t.8\t'CD'", "^ \t  \t^ 46"},
         46},
    });
}

// The text in front of the mnemonic would be lost with the text that the
// first string line replaces; it is carried in front of that line.
TEST(DataList, LabelOfAListThatBeginsWithAString) {
    ExpectSameUnderBothSizes({
        {"label", "MSG: DB 'HELLO',0", {"MSG:\t.ASCII\t\"HELLO\"", "\t.8\t0"}},
        {"label and tabs", "MSG:\tDB\t'HI'", {"MSG:\t.ASCII\t\"HI\""}},
        {"label without a blank", "MSG:DB 'HI'", {"MSG:\t.ASCII\t\"HI\""}},
        {"blanks and a tab only", "  \tDB 'HI',0", {"\t.ASCII\t\"HI\"", "\t.8\t0"}},
        {"label when the first item is a constant", "M: DB 'A','BC'", {"M: .DATA.8 \"A\"", "\t.ASCII\t\"BC\""}},
        {"label stays with the data line", "MSG: DB 1,'HI'", {"MSG: .DATA.8 1", "\t.ASCII\t\"HI\""}},
    });
}

// A comment after the last string stays with its string line, as written.
TEST(DataList, CommentAfterTheLastString) {
    ExpectSameUnderBothSizes({
        {"blank and comment", "DB 'AB' ; text", {"\t.ASCII\t\"AB\" ; text"}},
        {"comment right after the quote", "DB 'AB';text", {"\t.ASCII\t\"AB\";text"}},
        {"tab and comment", "DB 'X','YZ'\t; c", {".DATA.8 \"X\"", "\t.ASCII\t\"YZ\"\t; c"}},
        {"label and comment", "MSG: DB 'HI'  ; greeting", {"MSG:\t.ASCII\t\"HI\"  ; greeting"}},
        {"comment with a quote in it", "DB 1,'AB' ; it's", {".DATA.8 1", "\t.ASCII\t\"AB\" ; it's"}},
        {"trailing blanks without comment", "DB 'AB'   ", {"\t.ASCII\t\"AB\""}},
    });
}

// The line buffer holds 255 characters, a string line does not: its text is
// written whole, whatever its length after the doubling of double quotes.
TEST(DataList, LongStrings) {
    const std::string quotes200 = Repeat(200, '"');
    ExpectSameUnderBothSizes({
        {"doubled text longer than the line buffer",
         "DB '" + quotes200 + "',1",
         {"\t.ASCII\t\"" + Repeat(400, '"') + "\"", "\t.8\t1"}},
        // 300 characters are read as 254. Widening DB into ".DATA.8" then
        // pushes the sentinel and four more characters out of the buffer;
        // the string, unterminated, ends with the line.
        {"300-character line", "DB '" + Repeat(296, 'x') + "'", {"\t.ASCII\t\"" + Repeat(246, 'x') + "\""}},
        {"line without sentinel, doubled", "DB '" + Repeat(250, '"'), {"\t.ASCII\t\"" + Repeat(2 * 246, '"') + "\""}},
    });
}

// Blanks end the operands of the next statements again, whichever way the
// list was left.
TEST(DataList, StopAtBlankRestoredOnEveryWayOut) {
    const char* lists[] = {"DB 1,2", "DB 'AB'", "DB 'AB',", "DB", "DB 'AB''CD'", "DB 'AB' ; c", "DB 1,'AB',2"};
    for (const char* list : lists) {
        SCOPED_TRACE(list);
        const std::vector<std::string> lines =
            BodyLines(TranslateSource(std::string(list) + "\r\nOP 5 ; out\r\n").output);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "MOVE.4 A,$5 ; out");
    }
}

}  // namespace
}  // namespace zibrotan::testing
