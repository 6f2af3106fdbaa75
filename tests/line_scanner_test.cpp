/*
 * Checks LineScanner one primitive at a time on a line loaded by LoadSourceLine, which keeps at
 * most 254 characters, appends a CR sentinel and sets ScanPos to 1, positions counting from 1.
 * Each table row builds a fresh Scanner, places the cursor, calls one primitive, and compares
 * ScanPos, the identifier, the edited line and the fault state (ErrorPos, ErrorCode, ErrorCount,
 * ErrorLine) with the row. Only the first fault of a line is recorded, and it is echoed on the
 * MemoryConsole as the line followed by a caret line. ReplaceMnemonic may push the sentinel out,
 * after which positions past the last character still read as the statement end.
 */
#include "scanner/line_scanner.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace zibrotan {
namespace {

// One fresh scanner per row, so no row sees the state another left behind.
struct Scanner {
    // Declared before line so that it is constructed first: members are built in declaration
    // order, and the scanner is handed this console for its fault reports.
    MemoryConsole console;
    LineScanner line{console};

    Scanner(const std::string& text, int pos) {
        line.LoadSourceLine(text);
        line.MoveTo(pos);
    }
};

TEST(LineScanner, LoadKeeps254CharactersAndAppendsTheSentinel) {
    struct Row {
        const char* id;
        std::string text;
        std::string loaded;  // the line after loading, sentinel included
    };
    const std::string c254(254, 'c');
    const Row rows[] = {
        {"empty line is the sentinel alone", "", "\r"},
        {"text kept as read", "\tLdi 5 ; Mixed", "\tLdi 5 ; Mixed\r"},
        {"254 characters all kept", c254, c254 + "\r"},
        {"255th character dropped", c254 + "X", c254 + "\r"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The scanner starts on another line with the cursor at 7, so each row proves
        // LoadSourceLine replaces the old text and resets ScanPos to 1.
        Scanner s("previous line", 7);
        s.line.LoadSourceLine(row.text);
        EXPECT_EQ(s.line.Line().View(), row.loaded);
        EXPECT_EQ(s.line.ScanPos(), 1);
    }
}

// An identifier begins with a letter and goes on with letters, digits, ? and _; Ident is
// upper-cased and holds at most 32 characters, while ScanPos passes the whole run: 40 letters from
// 1 leave Ident at 32 letters and IdentEnd at 41.
TEST(LineScanner, ScanIdent) {
    struct Row {
        const char* id;
        std::string text;
        int start;
        std::string ident;
        int identStart, identEnd;  // ScanPos ends at identEnd
    };
    const std::string letters40 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
    const Row rows[] = {
        {"Ldi 5", "Ldi 5", 1, "LDI", 1, 4},
        {"stops on the colon", "loop1:", 1, "LOOP1", 1, 6},
        {"? and _ follow, comma ends", "A?B_1,2", 1, "A?B_1", 1, 6},
        {"digit cannot begin", "5+X", 1, "", 1, 1},
        {"_ cannot begin", "_X", 1, "", 1, 1},
        {"? cannot begin", "?X", 1, "", 1, 1},
        {"at the sentinel", "", 1, "", 1, 1},
        {"from the middle", "L: nop", 4, "NOP", 4, 7},
        {"40 letters keep 32, pass over 40", letters40 + " X", 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF", 1, 41},
        {"byte above 127 ends it", std::string("ab\xC4") + "c", 1, "AB", 1, 3},
        {"tab ends it", "X1\tY", 1, "X1", 1, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Scanner s(row.text, row.start);
        // When no identifier begins at the cursor, Ident is empty and IdentStart, IdentEnd and
        // ScanPos all stay at the start position.
        s.line.ScanIdent();
        EXPECT_EQ(s.line.Ident().View(), row.ident);
        EXPECT_EQ(s.line.IdentStart(), row.identStart);
        EXPECT_EQ(s.line.IdentEnd(), row.identEnd);
        EXPECT_EQ(s.line.ScanPos(), row.identEnd);
        // Upper-casing applies to Ident only; the line is not changed.
        EXPECT_EQ(s.line.Line().View(), row.text + "\r");
    }
}

// The cursor primitives that may report a fault: where each leaves ScanPos,
// what it yields, and which fault it records.
TEST(LineScanner, CursorPrimitives) {
    enum class Op { AcceptComma, ExpectComma, CheckStatementEnd, SkipToStatementEnd };
    struct Row {
        const char* id;
        Op op;
        std::string text;
        int start;
        int endPos;     // ScanPos afterwards
        bool result;    // AcceptComma's answer; false for the others
        int faultCode;  // 0: no fault recorded
        int faultPos;
    };
    // Blanks are spaces and tabs: AcceptComma from 1 in "  ,  X" passes both sides of the comma
    // and ends on X at 6. Read together, the SkipTo rows show a quote carrying the next two
    // characters with it: in "'AB;C'" the ';' at 4 still ends the statement, and in "'AB'" the
    // closing quote at 4 starts a new constant that meets the sentinel, fault at 5.
    const Row rows[] = {
        {"AcceptComma with comma", Op::AcceptComma, "  ,  X", 1, 6, true, 0, 0},
        {"AcceptComma without comma", Op::AcceptComma, "  X", 1, 3, false, 0, 0},
        {"AcceptComma tabs around", Op::AcceptComma, "1\t,\t2", 2, 5, true, 0, 0},
        {"AcceptComma at the sentinel", Op::AcceptComma, "", 1, 1, false, 0, 0},

        {"ExpectComma missing", Op::ExpectComma, " X", 1, 2, false, ErrCommaExpected, 2},
        {"ExpectComma present", Op::ExpectComma, "1 , X", 2, 5, false, 0, 0},
        {"ExpectComma at the sentinel", Op::ExpectComma, "1  ", 2, 4, false, ErrCommaExpected, 4},

        {"CheckStatementEnd comment", Op::CheckStatementEnd, "   ; text", 1, 4, false, 0, 0},
        {"CheckStatementEnd sentinel alone", Op::CheckStatementEnd, "", 1, 1, false, 0, 0},
        {"CheckStatementEnd leftover", Op::CheckStatementEnd, "  X", 1, 3, false, ErrStatementEndExpected, 3},
        {"CheckStatementEnd form feed is no blank", Op::CheckStatementEnd, " \f", 1, 2, false, ErrStatementEndExpected,
         2},

        {"SkipTo plain text", Op::SkipToStatementEnd, "AB C", 1, 5, false, 0, 0},
        {"SkipTo constant then comment", Op::SkipToStatementEnd, "'A' ; c", 1, 5, false, 0, 0},
        {"SkipTo quoted semicolon", Op::SkipToStatementEnd, "';' ; c", 1, 5, false, 0, 0},
        {"SkipTo longer quoted text", Op::SkipToStatementEnd, "'AB;C'", 1, 4, false, 0, 0},
        {"SkipTo quote last", Op::SkipToStatementEnd, "'AB'", 1, 5, false, ErrQuoteAtLineEnd, 5},
        {"SkipTo lone quote", Op::SkipToStatementEnd, "X '", 1, 4, false, ErrQuoteAtLineEnd, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Scanner s(row.text, row.start);
        bool result = false;
        switch (row.op) {
            case Op::AcceptComma:
                result = s.line.AcceptComma();
                break;
            case Op::ExpectComma:
                s.line.ExpectComma();
                break;
            case Op::CheckStatementEnd:
                s.line.CheckStatementEnd();
                break;
            case Op::SkipToStatementEnd:
                s.line.SkipToStatementEnd();
                break;
        }
        EXPECT_EQ(s.line.ScanPos(), row.endPos);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(s.line.ErrorPos(), row.faultPos);
        // ErrorCount counts faulty lines, so a row with a fault adds exactly one.
        EXPECT_EQ(s.line.ErrorCount(), row.faultCode == 0 ? 0u : 1u);
        if (row.faultCode != 0) {
            EXPECT_EQ(s.line.ErrorCode(), row.faultCode);
        } else {
            // A primitive that finds no fault writes nothing on the console.
            EXPECT_EQ(s.console.Text(), "");
        }
    }
}

// ReplaceMnemonic swaps count characters beginning at IdentStart, not just before ScanPos, and
// shifts ScanPos by the change in length: in "L: LAMTL X" the five letters at 4 become "M" and
// ScanPos goes from 10 to 10 - 5 + 1 = 6.
TEST(LineScanner, ReplaceMnemonic) {
    struct Row {
        const char* id;
        std::string text;
        int identStart, scanPos, count;
        std::string replacement;
        std::string result;  // the line afterwards
        int endPos;
    };
    const std::string tail252(252, 't');
    const std::string tail245 = " ;" + std::string(243, 'c');
    const std::string lamtl = "MOVE.8\tP^D^{{HL}}+{A}*16+{PC11_8},A{HL}";
    const Row rows[] = {
        {"grows", "  RC", 3, 5, 2, "CLRC", "  CLRC\r", 7},
        {"shrinks", "L: LAMTL X", 4, 10, 5, "M", "L: M X\r", 6},
        {"keyword of 3", "N EQU 5", 3, 6, 3, "==", "N == 5\r", 5},
        // 254 characters grow by one: the sentinel goes, every character stays.
        {"pushes the sentinel out", "RT" + tail252, 1, 4, 2, "RET", "RET" + tail252, 5},
        {"cut to 255", "LAMTL" + tail245, 1, 6, 5, lamtl, (lamtl + tail245).substr(0, 255),
         6 - 5 + static_cast<int>(lamtl.size())},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Scanner s(row.text, row.scanPos);
        // The mnemonic is the identifier read at identStart.
        s.line.MoveTo(row.identStart);
        s.line.ScanIdent();
        // The cursor is then set apart from IdentEnd, so the rows prove the edit follows
        // IdentStart and count and keeps the blanks between the mnemonic and ScanPos.
        s.line.MoveTo(row.scanPos);
        s.line.ReplaceMnemonic(row.count, row.replacement);
        EXPECT_EQ(s.line.Line().View(), row.result);
        EXPECT_EQ(s.line.ScanPos(), row.endPos);
    }
}

TEST(LineScanner, OnlyTheFirstFaultOfALineIsKept) {
    // CheckStatementEnd from 1 passes the two blanks and finds X at 3, recording fault 46 and
    // printing it; every later fault on this line must leave that record and the console
    // unchanged.
    Scanner s("  X Y'", 1);
    s.line.CheckStatementEnd();  // 46 at X
    const std::string shown = s.console.Text();
    s.line.MoveTo(4);
    s.line.ExpectComma();         // 42 at Y: ignored
    s.line.SkipToStatementEnd();  // 2 at the sentinel: ignored
    // SkipToStatementEnd still moves the cursor to the sentinel at 7 even though its fault is
    // dropped.
    EXPECT_EQ(s.line.ScanPos(), 7);
    EXPECT_EQ(s.line.ErrorPos(), 3);
    EXPECT_EQ(s.line.ErrorCode(), ErrStatementEndExpected);
    EXPECT_EQ(s.line.ErrorLine().View(), "  X Y'");
    EXPECT_EQ(s.line.ErrorCount(), 1u);
    EXPECT_EQ(s.console.Text(), shown);

    // The next line starts with no fault: ErrorCount counts faulty lines.
    s.line.LoadSourceLine("Z");
    s.line.CheckStatementEnd();
    EXPECT_EQ(s.line.ErrorPos(), 1);
    EXPECT_EQ(s.line.ErrorCount(), 2u);
}

// The caret line copies each tab before the fault and turns every other character into a space, so
// the caret lands under the fault however the line was tabbed; pending progress stars get a line
// end first.
TEST(LineScanner, ReportOnTheConsole) {
    struct Row {
        const char* id;
        std::string text;
        int pos, code;
        bool starsPending;  // progress stars stand on the console
        std::string console;
    };
    const Row rows[] = {
        {"caret under the fault", "  RET X", 7, 46, false, "  RET X\n      ^ 46\n"},
        {"fault at position 1", "X", 1, 46, false, "X\n^ 46\n"},
        {"tabs copied", "\tRET\tX", 6, 46, false, "\tRET\tX\n\t   \t^ 46\n"},
        {"other control characters become spaces", "\f\x01 X", 4, 46, false, "\f\x01 X\n   ^ 46\n"},
        {"fault at the sentinel", "'AB'", 5, 2, false, "'AB'\n    ^ 2\n"},
        {"stars pending", "X", 1, 42, true, "**\nX\n^ 42\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Scanner s(row.text, row.pos);
        if (row.starsPending) s.console.Write("**");
        s.line.ReportError(row.code);
        EXPECT_EQ(s.console.Text(), row.console);
        EXPECT_EQ(s.line.ErrorLine().View(), row.text);
        EXPECT_EQ(s.line.ErrorPos(), row.pos);
        EXPECT_EQ(s.line.ErrorCode(), row.code);
    }
}

// An edit that pushes the sentinel out: every position after the last
// character still reads as the end mark, the report copies every character,
// and caret positions past the copy are spaces.
TEST(LineScanner, LineWithoutItsSentinel) {
    {
        SCOPED_TRACE("fault on the last character");
        const std::string blanks(251, ' ');
        // "RT", 251 blanks and X make 254 characters; after ScanIdent and SkipBlanks the cursor is
        // on X at 254, and growing RT to RET fills all 255 places, leaving X at 255 with no
        // sentinel.
        Scanner s("RT" + blanks + "X", 1);
        s.line.ScanIdent();
        s.line.SkipBlanks();
        s.line.ReplaceMnemonic(2, "RET");
        ASSERT_EQ(s.line.Line().Length(), 255);
        s.line.CheckStatementEnd();
        EXPECT_EQ(s.line.ErrorPos(), 255);
        EXPECT_EQ(s.line.ErrorLine().View(), "RET" + blanks + "X");
        EXPECT_EQ(s.line.LineWithoutSentinel(), "RET" + blanks + "X");
        EXPECT_EQ(s.console.Text(), "RET" + blanks + "X\n   " + blanks + "^ 46\n");
        // Past the last character there is no sentinel, yet position 256 must still count as the
        // statement end.
        s.line.MoveTo(256);
        EXPECT_TRUE(s.line.AtStatementEnd());
    }
    {
        SCOPED_TRACE("fault past the line");
        const std::string blanks(251, ' ');
        // "LAI" and 251 blanks make 254 characters, so SkipBlanks stops on the sentinel at 255;
        // replacing three letters with six would make 257, which is cut to 255, and ScanPos moves
        // to 255 - 3 + 6 = 258, past the kept text.
        Scanner s("LAI" + blanks, 1);
        s.line.ScanIdent();
        s.line.SkipBlanks();  // on the sentinel, position 255
        s.line.ReplaceMnemonic(3, "MOVE.4");
        const std::string kept = "MOVE.4" + blanks.substr(0, 249);
        ASSERT_EQ(s.line.Line().View(), kept);
        EXPECT_EQ(s.line.ScanPos(), 258);
        s.line.ExpectComma();
        EXPECT_EQ(s.line.ErrorPos(), 258);
        EXPECT_EQ(s.line.ErrorLine().View(), kept);
        // The fault at 258 gets a caret line of 257 spaces: places past the copied line are filled
        // with spaces.
        EXPECT_EQ(s.console.Text(), kept + "\n" + std::string(257, ' ') + "^ 42\n");
    }
}

}  // namespace
}  // namespace zibrotan
