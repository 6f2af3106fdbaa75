// What the core tells its observer: each fault with the line and the column
// in the line as read (not in the rewritten line), each word left as written,
// and what each line turned out to be.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace zibrotan {
namespace {

using testing::StringSource;

// Events as short texts: "LINE:COLUMN error CODE at POS", "LINE:COLUMN word
// WORD", "LINE read", "LINE done KIND".
class RecordingObserver : public TranslationObserver {
public:
    // followLines is returned by FollowsLines and decides whether LineRead and LineDone events
    // arrive. With false, only faults and words are recorded, as the file's last check shows.
    explicit RecordingObserver(bool followLines) : followLines_(followLines) {}
    // Events in arrival order; tests compare the whole vector, so both order and count matter.
    std::vector<std::string> events;

    // line and column place the fault in the line as read, and pos places it in the rewritten
    // line. For example, "  RT X" gives column 6, the X as read, but pos 7, its place in "  RET
    // X".
    void FaultFound(const FaultEvent& f) override {
        events.push_back(std::to_string(f.line) + ":" + std::to_string(f.column) + " error " +
                         std::to_string(f.code) + " at " + std::to_string(f.pos) + " in " +
                         std::string(f.rewrittenLine));
    }
    // column is where the word starts in the source line, e.g. 3 for "  cpu_7508?".
    void WordLeftAsWritten(const WordEvent& w) override {
        events.push_back(std::to_string(w.line) + ":" + std::to_string(w.column) + " word " + std::string(w.word));
    }
    bool FollowsLines() const override { return followLines_; }
    void LineRead(std::uint64_t line, std::string_view text) override {
        events.push_back(std::to_string(line) + " read " + std::string(text));
    }
    void LineDone(std::uint64_t line, LineKind kind) override {
        // Names are picked by the LineKind value, so this list must follow that enumeration's
        // order from 0 to 5.
        static const char* const kNames[] = {"empty", "instruction", "data list", "directive", "symbol", "other"};
        events.push_back(std::to_string(line) + " done " + kNames[static_cast<int>(kind)]);
    }

private:
    bool followLines_;
};

// Runs a whole source through a Translator with default options. Console and output go to memory
// and are ignored. The observer is attached before TranslateFile, so every event of the run is
// recorded.
std::vector<std::string> Events(const std::string& source, bool followLines = false) {
    MemoryConsole console;
    MemoryOutput output;
    StringSource bytes(source);
    LineReader reader(bytes);
    Translator translator(console, output, {});
    RecordingObserver observer(followLines);
    translator.SetObserver(&observer);
    translator.TranslateFile(reader);
    return observer.events;
}

struct Row {
    const char* id;
    std::string source;
    std::vector<std::string> events;
};

TEST(Observer, FaultsPointIntoTheLineAsRead) {
    // Two blanks, END and 248 blanks put the quote at column 254. The rewritten "  .END" line is
    // 255 characters, so the fault's pos 256 lies past its end, and the column falls back to 254,
    // the last character as read.
    const std::string longEnd = "  END" + std::string(248, ' ') + "'";  // 254 characters, a quote last
    // In the data-list rows the rewritten text is only the list after "\t.8\t", and pos counts
    // within it while column counts in the source. For example, the 3 in "L: DB 1,'AB' 3" is
    // column 14 but pos 6.
    const Row rows[] = {
        {"grown mnemonic", "  RT X", {"1:6 error 46 at 7 in   RET X"}},
        {"label, grown mnemonic and operand", "\n\nLOOP: LAI 5 6",
         {"3:13 error 46 at 19 in LOOP: MOVE.4 #5,A 6"}},
        {"a tab counts one column", "\tRT\tX", {"1:5 error 46 at 6 in \tRET\tX"}},
        {"comma expected", "  ANP 3 5", {"1:9 error 42 at 11 in   AND.4 3 5"}},
        {"quote at the end of the line, after the last character", "  END '", {"1:8 error 2 at 9 in   .END '"}},
        {"data list, text after a string", "L: DB 1,'AB' 3", {"1:14 error 46 at 6 in \t.8\t 3"}},
        {"data list, a quote after the string", "DB 'AB''DE'", {"1:8 error 46 at 5 in \t.8\t'DE'"}},
        {"data list, after a string, its comma and a string", "\tDB\t'AB' , 'CD' X",
         {"1:17 error 46 at 6 in \t.8\t X"}},
        {"data list, blanks after the last string", "\tDB\t'AB'  Y", {"1:11 error 46 at 7 in \t.8\t  Y"}},
        {"symbol definition", "N EQU 10H,2", {"1:10 error 46 at 10 in N = 16'10,2"}},
        {"only the first fault of a line", "  ANP 3 5 6", {"1:9 error 42 at 11 in   AND.4 3 5 6"}},
        {"a cut line: the nearest character left", longEnd,
         {"1:254 error 2 at 256 in   .END" + std::string(248, ' ') + "'"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(Events(row.source), row.events);
    }
}

TEST(Observer, WordsLeftAsWritten) {
    // Forty characters show that the reported word is not shortened.
    const std::string longWord(40, 'w');
    const Row rows[] = {
        {"a word that is no mnemonic, as written", "  cpu_7508?", {"1:3 word cpu_7508?"}},
        {"after a label, with a fault behind it", "LOOP: Macro1 x,y", {"1:7 word Macro1", "1:14 error 46 at 14 in LOOP: Macro1 x,y"}},
        {"first word of a line without a label", "LOOP RT", {"1:1 word LOOP", "1:6 error 46 at 6 in LOOP RT"}},
        {"whatever its length", "\t" + longWord, {"1:2 word " + longWord}},
        {"labels, symbol names and mnemonics are not such words", "X: NOP\nSIZE EQU 5\nRT\nLOOP:", {}},
        {"no word at all", "  5", {"1:3 error 46 at 3 in   5"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(Events(row.source), row.events);
    }
}

TEST(Observer, EveryLineIsReadAndDoneInOrderWithItsKind) {
    const std::string source =
        "; comment\n"
        "\n"
        "LOOP:\n"
        "  RT\n"
        "  DB 1,'A B'\n"
        "  ORG 10\n"
        "N SET 1\n"
        "  include x\n"
        "  5\n";
    const std::vector<std::string> expected = {
        "1 read ; comment", "1 done empty",
        "2 read ",          "2 done empty",
        "3 read LOOP:",     "3 done empty",
        "4 read   RT",      "4 done instruction",
        "5 read   DB 1,'A B'", "5 done data list",
        "6 read   ORG 10",  "6 done directive",
        "7 read N SET 1",   "7 done symbol",
        "8 read   include x", "8:3 word include", "8:11 error 46 at 11 in   include x", "8 done other",
        "9 read   5",       "9:3 error 46 at 3 in   5", "9 done other",
    };
    // Line following is on, so every line gives a read event before its done event, with its other
    // events in between.
    EXPECT_EQ(Events(source, true), expected);
    // An observer of faults alone hears nothing of lines without one.
    EXPECT_EQ(Events("  RT\n  NOP\n", false), std::vector<std::string>{});
}

}  // namespace
}  // namespace zibrotan
