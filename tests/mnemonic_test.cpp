/*
 * Checks the mnemonic table and one-line translation against a hand-written vocabulary of 106
 * mnemonics. kVocabulary is the reference. HoldsExactlyTheVocabulary compares it with
 * MnemonicTable in both directions and by length group. LookupMatchesWholeWordsOnly checks that
 * FindMnemonic accepts only whole upper-case words. EveryRowTranslatesWithAndWithoutDataSizes runs
 * each sample line through TranslateOneLine with and without NoDataSize. The other tests pin down
 * cases line by line: letter case, unknown words, absent operands, layout, the LAM and XAM
 * register operands, marker lines after faults, and cutting lines that grow past capacity. Adding
 * a mnemonic means adding a row here, updating the group counts, and keeping the table's length
 * order.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "instructions/mnemonic_table.h"
#include "test_support.h"

namespace zibrotan {
namespace {

using testing::TranslateOneLine;

// The whole vocabulary, written out by hand: every NEC mnemonic with a
// sample line and the line expected with the data sizes and under "/N".
// Rows with a fixed operand give the mnemonic, size, condition, a tab and
// that operand; the data-list and directive rows only show that their word
// is replaced and handed on. Rows without a size (SIO, TIMER, the directive
// texts) read the same in both columns.
struct VocabularyRow {
    // Mnemonic as the table must hold it, in upper case. Comparisons against it go through
    // string_view, so they compare characters, not pointers.
    const char* nec;
    // Sample source line for TranslateOneLine, with an operand wherever the mnemonic takes one.
    const char* line;
    // The one line expected with default options, size suffix included. There is no marker line,
    // so every sample must translate without a fault.
    const char* calm;
    // Expected line under NoDataSize: the same text with the size suffix dropped, e.g. "MOVE.4
    // #5,A" becomes "MOVE #5,A".
    const char* calmNoSize;
};

// clang-format off
constexpr VocabularyRow kVocabulary[] = {
    {"L",      "L",            "MOVE.4\t{HL},A",                             "MOVE\t{HL},A"},
    {"X",      "X",            "EX.4\tA,{HL}",                               "EX\tA,{HL}"},

    {"DI",     "DI 5",         "IOFF #5",                                    "IOFF #5"},
    {"EI",     "EI 5",         "ION #5",                                     "ION #5"},
    {"IP",     "IP 5",         "MOVE.4 $5,A",                                "MOVE $5,A"},
    {"OP",     "OP 5",         "MOVE.4 A,$5",                                "MOVE A,$5"},
    {"RC",     "RC ; clear",   "CLRC ; clear",                               "CLRC ; clear"},
    {"RT",     "RT ; LOOP",    "RET ; LOOP",                                 "RET ; LOOP"},
    {"SC",     "SC",           "SETC",                                       "SETC"},
    {"ST",     "ST",           "MOVE.4\tA,{HL}",                             "MOVE\tA,{HL}"},
    {"DB",     "DB 1",         ".DATA.8 1",                                  ".DATA.8 1"},

    {"ANL",    "ANL",          "AND.4\t{HL},A",                              "AND\t{HL},A"},
    {"ANP",    "ANP 3,8",      "AND.4 #8,$3",                                "AND #8,$3"},
    {"ASC",    "ASC",          "ADDSKIP.4,CS\t{HL},A",                       "ADDSKIP,CS\t{HL},A"},
    {"CMA",    "CMA ; count",  "NOT.4\tA ; count",                           "NOT\tA ; count"},
    {"DES",    "DES",          "DECSKIP.4,15\tE",                            "DECSKIP,15\tE"},
    {"DLS",    "DLS",          "DECSKIP.4,15\tL",                            "DECSKIP,15\tL"},
    {"EXL",    "EXL",          "XOR.4\t{HL},A",                              "XOR\t{HL},A"},
    {"IES",    "IES",          "INCSKIP.4,0\tE",                             "INCSKIP,0\tE"},
    {"ILS",    "ILS",          "INCSKIP.4,0\tL",                             "INCSKIP,0\tL"},
    {"IP1",    "IP1",          "MOVE.4\t$P1,A",                              "MOVE\t$P1,A"},
    {"IPL",    "IPL",          "MOVE.4\t${L},A",                             "MOVE\t${L},A"},
    {"JAM",    "JAM 5",        "JUMP P^D^{{HL}}+{A}*16+5",                   "JUMP P^D^{{HL}}+{A}*16+5"},
    {"JCP",    "JCP LOOP",     "JUMP !LOOP",                                 "JUMP !LOOP"},
    {"JMP",    "JMP LOOP",     "JUMP 12^LOOP",                               "JUMP 12^LOOP"},
    {"LAI",    "LAI 5",        "MOVE.4 #5,A",                                "MOVE #5,A"},
    {"LAM",    "LAM HL",       "MOVE.4 {HL},A",                              "MOVE {HL},A"},
    {"LDI",    "LDI 5",        "MOVE.4 #5,D",                                "MOVE #5,D"},
    {"LDS",    "LDS",          "MOVESKIP.4,LEQ15\t{HL-},A",                  "MOVESKIP,LEQ15\t{HL-},A"},
    {"LEI",    "LEI 5",        "MOVE.4 #5,E",                                "MOVE #5,E"},
    {"LHI",    "LHI 5",        "MOVE.4 #5,H",                                "MOVE #5,H"},
    {"LIS",    "LIS",          "MOVESKIP.4,LEQ0\t{HL+},A",                   "MOVESKIP,LEQ0\t{HL+},A"},
    {"LLI",    "LLI 5",        "MOVE.4 #5,L",                                "MOVE #5,L"},
    {"NOP",    "NOP",          "NOP",                                        "NOP"},
    {"OP3",    "OP3",          "MOVE.4\tA,$P3",                              "MOVE\tA,$P3"},
    {"OPL",    "OPL",          "MOVE.4\tA,${L}",                             "MOVE\tA,${L}"},
    {"ORL",    "ORL",          "OR.4\t{HL},A",                               "OR\t{HL},A"},
    {"ORP",    "ORP 3,8",      "OR.4 #8,$3",                                 "OR #8,$3"},
    {"RAR",    "RAR",          "RRC.4\tA",                                   "RRC\tA"},
    {"RMB",    "RMB 2",        "CLR.4 {HL}:#2",                              "CLR {HL}:#2"},
    {"RTS",    "RTS",          "RETSKIP",                                    "RETSKIP"},
    {"SIO",    "SIO",          "START\tSIO",                                 "START\tSIO"},
    {"SKC",    "SKC",          "SKIP,CS",                                    "SKIP,CS"},
    {"SKI",    "SKI 5",        "SKIP,ION #5",                                "SKIP,ION #5"},
    {"SMB",    "SMB 2",        "SET.4 {HL}:#2",                              "SET {HL}:#2"},
    {"TAD",    "TAD",          "MOVE.4\tA,D",                                "MOVE\tA,D"},
    {"TAE",    "TAE",          "MOVE.4\tA,E",                                "MOVE\tA,E"},
    {"TAH",    "TAH",          "MOVE.4\tA,H",                                "MOVE\tA,H"},
    {"TAL",    "TAL",          "MOVE.4\tA,L",                                "MOVE\tA,L"},
    {"TDA",    "TDA",          "MOVE.4\tD,A",                                "MOVE\tD,A"},
    {"TEA",    "TEA",          "MOVE.4\tE,A",                                "MOVE\tE,A"},
    {"THA",    "THA",          "MOVE.4\tH,A",                                "MOVE\tH,A"},
    {"TLA",    "TLA",          "MOVE.4\tL,A",                                "MOVE\tL,A"},
    {"XAD",    "XAD",          "EX.4\tA,D",                                  "EX\tA,D"},
    {"XAE",    "XAE",          "EX.4\tA,E",                                  "EX\tA,E"},
    {"XAH",    "XAH",          "EX.4\tA,H",                                  "EX\tA,H"},
    {"XAL",    "XAL",          "EX.4\tA,L",                                  "EX\tA,L"},
    {"XAM",    "XAM HL",       "EX.4 A,{HL}",                                "EX A,{HL}"},
    {"XDS",    "XDS",          "EXSKIP.4,LEQ15\tA,{HL-}",                    "EXSKIP,LEQ15\tA,{HL-}"},
    {"XIS",    "XIS",          "EXSKIP.4,LEQ0\tA,{HL+}",                     "EXSKIP,LEQ0\tA,{HL+}"},
    {"DET",    "DET 1,2",      ".DATA.8 1,2",                                ".DATA.8 1,2"},
    {"END",    "END start",    ".END start",                                 ".END start"},
    {"ORG",    "ORG 100",      ".LOC 100",                                   ".LOC 100"},
    {"RES",    "RES 4",        ".BLK.8 4",                                   ".BLK.8 4"},

    {"ACSC",   "ACSC",         "ADDCSKIP.4,CS\t{HL},A",                      "ADDCSKIP,CS\t{HL},A"},
    {"AISC",   "AISC 5",       "ADDSKIP.4,CS #5,A",                          "ADDSKIP,CS #5,A"},
    {"CALL",   "CALL LOOP",    "CALL LOOP",                                  "CALL LOOP"},
    {"CALT",   "CALT LOOP",    "CALLDET {LOOP}",                             "CALLDET {LOOP}"},
    {"DDRS",   "DDRS 5",       "DECSKIP.4,15 5",                             "DECSKIP,15 5"},
    {"HALT",   "HALT",         "SLEEP",                                      "SLEEP"},
    {"IDRS",   "IDRS 5",       "INCSKIP.4,0 5",                              "INCSKIP,0 5"},
    {"IP54",   "IP54",         "MOVE.8\t$P5P4,A{HL}",                        "MOVE\t$P5P4,A{HL}"},
    {"LADR",   "LADR 5",       "MOVE.4 5,A",                                 "MOVE 5,A"},
    {"LDEI",   "LDEI 5",       "MOVE.8 #5,DE",                               "MOVE #5,DE"},
    {"LHLI",   "LHLI 5",       "MOVE.8 #5,HL",                               "MOVE #5,HL"},
    {"LHLT",   "LHLT LOOP",    "MOVE.8 P^LOOP,HL",                           "MOVE P^LOOP,HL"},
    {"OP54",   "OP54",         "MOVE.8\tA{HL},$P5P4",                        "MOVE\tA{HL},$P5P4"},
    {"STOP",   "STOP",         "STOP",                                       "STOP"},
    {"XADR",   "XADR 5",       "EX.4 A,5",                                   "EX A,5"},
    {"XHDR",   "XHDR 5",       "EX.4 H,5",                                   "EX H,5"},
    {"XLDR",   "XLDR 5",       "EX.4 L,5",                                   "EX L,5"},
    {"BASE",   "BASE hex",     ".BASE 10'16",                                ".BASE 10'16"},
    {"CSEG",   "CSEG",         ".APC    0 ; CSEG",                           ".APC    0 ; CSEG"},
    {"DSEG",   "DSEG",         ".APC    1 ; DSEG",                           ".APC    1 ; DSEG"},

    {"LAMTL",  "LAMTL",        "MOVE.8\tP^D^{{HL}}+{A}*16+{PC11_8},A{HL}",   "MOVE\tP^D^{{HL}}+{A}*16+{PC11_8},A{HL}"},
    {"POPDE",  "POPDE",        "POP.8\tDE",                                  "POP\tDE"},
    {"POPHL",  "POPHL",        "POP.8\tHL",                                  "POP\tHL"},
    {"PSHDE",  "PSHDE",        "PUSH.8\tDE",                                 "PUSH\tDE"},
    {"PSHHL",  "PSHHL",        "PUSH.8\tHL",                                 "PUSH\tHL"},
    {"RTPSW",  "RTPSW",        "RETF",                                       "RETF"},
    {"SKABT",  "SKABT 2",      "TESTSKIP.4,BS A:#2",                         "TESTSKIP,BS A:#2"},
    {"SKAEI",  "SKAEI 5",      "COMPSKIP.4,EQ #5,A",                         "COMPSKIP,EQ #5,A"},
    {"SKAEM",  "SKAEM",        "COMPSKIP.4,EQ\t{HL},A",                      "COMPSKIP,EQ\t{HL},A"},
    {"SKDEI",  "SKDEI 5",      "COMPSKIP.4,EQ #5,D",                         "COMPSKIP,EQ #5,D"},
    {"SKEEI",  "SKEEI 5",      "COMPSKIP.4,EQ #5,E",                         "COMPSKIP,EQ #5,E"},
    {"SKHEI",  "SKHEI 5",      "COMPSKIP.4,EQ #5,H",                         "COMPSKIP,EQ #5,H"},
    {"SKLEI",  "SKLEI 5",      "COMPSKIP.4,EQ #5,L",                         "COMPSKIP,EQ #5,L"},
    {"SKMBF",  "SKMBF 2",      "TESTSKIP.4,BC {HL}:#2",                      "TESTSKIP,BC {HL}:#2"},
    {"SKMBT",  "SKMBT 2",      "TESTSKIP.4,BS {HL}:#2",                      "TESTSKIP,BS {HL}:#2"},
    {"TAMSP",  "TAMSP",        "MOVE.8\tA{HL},SP",                           "MOVE\tA{HL},SP"},
    {"TIMER",  "TIMER",        "START\tTIMER",                               "START\tTIMER"},
    {"TSPAM",  "TSPAM",        "MOVE.8\tSP,A{HL}",                           "MOVE\tSP,A{HL}"},

    {"TAMMOD", "TAMMOD",       "MOVE.8\tA{HL},MOD",                          "MOVE\tA{HL},MOD"},
    {"TAMSIO", "TAMSIO",       "MOVE.8\tA{HL},SIO",                          "MOVE\tA{HL},SIO"},
    {"TCNTAM", "TCNTAM",       "MOVE.8\tCT,A{HL}",                           "MOVE\tCT,A{HL}"},
    {"TSIOAM", "TSIOAM",       "MOVE.8\tSIO,A{HL}",                          "MOVE\tSIO,A{HL}"},
};
// clang-format on

const VocabularyRow* FindVocabularyRow(std::string_view nec) {
    // A linear search over the 106 rows; row.nec converts to string_view, so == compares contents.
    for (const VocabularyRow& row : kVocabulary) {
        if (row.nec == nec) return &row;
    }
    // nullptr tells HoldsExactlyTheVocabulary that a table row has no reference row.
    return nullptr;
}

// Rows per mnemonic length 1 to 6.
template <typename Rows, typename Nec>
std::array<int, 6> GroupSizes(const Rows& rows, Nec nec) {
    // Value-initialised, so each of the six counters starts at 0.
    std::array<int, 6> sizes{};
    for (const auto& row : rows) {
        // nec(row) yields a const char* for the vocabulary and a string_view for the table;
        // wrapping it in string_view gives both a size().
        const size_t length = std::string_view(nec(row)).size();
        // Lengths outside 1 to 6 are skipped rather than indexed. A stray empty or over-long word
        // then lowers the group total, and the comparison with kGroups fails.
        if (length >= 1 && length <= 6) ++sizes[length - 1];
    }
    return sizes;
}

TEST(MnemonicTable, HoldsExactlyTheVocabulary) {
    // Counts of mnemonics with 1 to 6 characters. They sum to 2+9+53+20+18+4 = 106, the row count
    // asserted next, so adding or removing a row must change both.
    constexpr std::array<int, 6> kGroups = {2, 9, 53, 20, 18, 4};
    ASSERT_EQ(std::size(kVocabulary), 106u);
    // ASSERT ends the test here, so the per-row loops below never run against a table of the wrong
    // size.
    ASSERT_EQ(MnemonicTable.size(), 106u);
    // The same helper runs on both sides through different accessors, so the two length profiles
    // must match each other and kGroups.
    EXPECT_EQ(GroupSizes(kVocabulary, [](const VocabularyRow& r) { return r.nec; }), kGroups);
    EXPECT_EQ(GroupSizes(MnemonicTable, [](const MnemonicRow& r) { return r.nec; }), kGroups);

    // Starting at 0 lets the first row pass the order check whatever its length.
    size_t previousLength = 0;
    for (const MnemonicRow& row : MnemonicTable) {
        SCOPED_TRACE(std::string(row.nec));
        // This checks the table-to-vocabulary direction. With equal sizes and the reverse loop
        // below, it makes both hold the same 106 words.
        EXPECT_NE(FindVocabularyRow(row.nec), nullptr) << "a table row that the vocabulary does not know";
        // Rows stand in groups of one length, shortest first.
        EXPECT_GE(row.nec.size(), previousLength);
        previousLength = row.nec.size();
        // Only upper-case letters and digits are allowed. This is why the lower-case "lai" in the
        // lookup test finds nothing.
        for (char c : row.nec) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    }
    for (const VocabularyRow& expected : kVocabulary) {
        SCOPED_TRACE(expected.nec);
        // The found row must carry exactly this word, not a prefix or extension of it.
        const MnemonicRow* row = FindMnemonic(IdentText(expected.nec));
        ASSERT_NE(row, nullptr) << "missing from the table";
        EXPECT_EQ(row->nec, expected.nec);
    }
}

TEST(MnemonicTable, EveryRowTranslatesWithAndWithoutDataSizes) {
    for (const VocabularyRow& row : kVocabulary) {
        SCOPED_TRACE(row.line);
        // The whole output vector is compared, so a fault's marker line would make a vocabulary
        // row fail.
        EXPECT_EQ(TranslateOneLine(row.line), std::vector<std::string>{row.calm});
        // The designated initializer sets only NoDataSize and leaves every other option at its
        // default.
        EXPECT_EQ(TranslateOneLine(row.line, {.NoDataSize = true}), std::vector<std::string>{row.calmNoSize})
            << "under /N";
    }
}

TEST(MnemonicTable, LookupMatchesWholeWordsOnly) {
    for (const MnemonicRow& row : MnemonicTable) {
        SCOPED_TRACE(std::string(row.nec));
        // Looking up a row's own word must return that very row object, so a duplicate word in the
        // table fails here.
        EXPECT_EQ(FindMnemonic(IdentText(row.nec)), &row);
        // A shorter or longer word is either no row or a row of its own.
        const std::string word(row.nec);
        // Every proper prefix is tried; for LAMTL these are L, LA, LAM and LAMT. L and LAM are
        // rows of their own and must come back as themselves, while LA and LAMT must find nothing
        // rather than LAMTL.
        for (size_t n = 1; n < word.size(); ++n) {
            const MnemonicRow* prefix = FindMnemonic(IdentText(word.substr(0, n)));
            if (prefix != nullptr) {
                EXPECT_EQ(prefix->nec, word.substr(0, n));
            }
        }
        // Appended characters probe extensions: IP plus "1" finds the real row IP1, while IP plus
        // "4" finds nothing. Any hit must be the longer word's own row, never the shorter one.
        for (const char* tail : {"1", "4", "L", "X", "Z"}) {
            const MnemonicRow* longer = FindMnemonic(IdentText(word + tail));
            if (longer != nullptr) {
                EXPECT_EQ(longer->nec, word + tail);
            }
        }
    }
    for (const char* word :
         {"", "IP5", "IP541", "lai", "LAI ", " LAI", "LAMTLX", "TAMMODS", "LA", "A", "Z", "ZZZZZZ"}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(FindMnemonic(IdentText(word)), nullptr);
    }
}

// A replacement that makes a full line longer than its buffer keeps the
// line's first characters; nothing is read or written beyond it, and what
// the rewrite pushes out of the line is lost without a fault.
TEST(TranslateMnemonic, ReplacementBeyondTheLineCapacityIsCut) {
    // 39 characters, so replacing the five-letter LAMTL grows a line by 34.
    const std::string lamtl = "MOVE.8\tP^D^{{HL}}+{A}*16+{PC11_8},A{HL}";
    struct LongLine {
        std::string line, start;
    };
    // In the first case the rewritten line would be 254 + 34 = 288 characters. Only its first 254,
    // the LAMTL text plus 215 of the 247 blanks, are checked, and ";c" is lost. In the third case
    // "  MOVE.4" plus 247 blanks already makes 255 characters, so "#15,A" falls off entirely.
    const LongLine cases[] = {
        {"LAMTL" + std::string(247, ' ') + ";c", lamtl + std::string(215, ' ')},
        {"XAM" + std::string(249, ' ') + "HL", "EX.4" + std::string(249, ' ') + "A"},
        {"  LAI" + std::string(247, ' ') + "15", "  MOVE.4" + std::string(247, ' ')},
    };
    for (const LongLine& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 5));
        // Guards the data itself: each line must start just under the limit before rewriting.
        ASSERT_EQ(c.line.size(), 254u);
        const std::vector<std::string> out = TranslateOneLine(c.line);
        ASSERT_EQ(out.size(), 1u);  // no marker line
        // With the third case, whose expected start is 255 characters long, this bound forces the
        // output to be exactly 255.
        EXPECT_LE(out[0].size(), 255u);
        // On an output cut too early, substr returns fewer characters and this comparison fails.
        EXPECT_EQ(out[0].substr(0, c.start.size()), c.start);
    }
}

// A source line, the option, and the lines written for it: the translated
// line and, after a fault, its marker line with the caret and the code.
struct EdgeCase {
    // Source line as read; it may carry a label, tabs and a comment.
    const char* line;
    // True runs the case under /N, without size suffixes.
    bool noDataSize;
    // One string for a clean line and two after a fault. The marker copies blanks and tabs from
    // the translated line up to the fault, then adds the caret and the code.
    std::vector<std::string> out;
};

TEST(TranslateMnemonic, EdgeCases) {
    // Markers copy the tabs of the rewritten text so the caret stays aligned. For "TAD 15" the
    // line is "MOVE.4\tA,D 15", and the marker has six blanks, the tab, and four blanks for "A,D
    // ", putting the caret under the 1 of 15. In "Call 0FH ; far" the kept word keeps its case
    // while the operand 0FH is rewritten as 16'F.
    const EdgeCase cases[] = {
        // Mnemonics in any case; the replacement is upper case, kept words keep theirs.
        {"lai 5", false, {"MOVE.4 #5,A"}},
        {"XAM hl-", false, {"EXSKIP.4,LEQ15 A,{HL-}"}},
        {"ip54", false, {"MOVE.8\t$P5P4,A{HL}"}},
        {"Stop", false, {"Stop"}},
        {"nop", false, {"nop"}},
        {"call loop", false, {"call LOOP"}},
        {"Call 0FH ; far", false, {"Call 16'F ; far"}},
        {"loop: lai 5", false, {"loop: MOVE.4 #5,A"}},

        // Words not in the table stay as written; only what follows them is a fault.
        {"MOV 3", false, {"MOV 3", "    ^ 46"}},
        {"MOV", false, {"MOV"}},
        {"LAI5", false, {"LAI5"}},
        {"LOOP LAI 5", false, {"LOOP LAI 5", "     ^ 46"}},
        {"TAMMODX", false, {"TAMMODX"}},
        {"LAMTLXY ; long", false, {"LAMTLXY ; long"}},
        {"tammods 1", false, {"tammods 1", "        ^ 46"}},
        {"LAIAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", false, {"LAIAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}},

        // The whole word decides.
        {"IP 1", false, {"MOVE.4 $1,A"}},
        {"IP1", false, {"MOVE.4\t$P1,A"}},
        {"IP5", false, {"IP5"}},
        {"IP54", false, {"MOVE.8\t$P5P4,A{HL}"}},
        {"L: L", false, {"L: MOVE.4\t{HL},A"}},
        {"X:X", false, {"X:EX.4\tA,{HL}"}},

        // Faults after a rewritten mnemonic: the caret stands where the line
        // has moved to.
        {"TAD 15", false, {"MOVE.4\tA,D 15", "      \t    ^ 46"}},
        {"LAI 15,16", false, {"MOVE.4 #15,A,16", "            ^ 46"}},
        {"LAI 15 + 16", false, {"MOVE.4 #15,A + 16", "             ^ 46"}},
        {"RC 1", false, {"CLRC 1", "     ^ 46"}},
        {"CMA 1", false, {"NOT.4\tA 1", "     \t  ^ 46"}},
        {"CMA 1", true, {"NOT\tA 1", "   \t  ^ 46"}},
        {"STOP 1", false, {"STOP 1", "     ^ 46"}},
        {"LAMTL 1",
         false,
         {"MOVE.8\tP^D^{{HL}}+{A}*16+{PC11_8},A{HL} 1", "      \t                                 ^ 46"}},
        {"LAM HL+,1", false, {"MOVESKIP.4,LEQ0 {HL+},A,1", "                       ^ 46"}},
        {"XAM HL +", false, {"EX.4 A,{HL} +", "            ^ 46"}},
        {"ANP 3", false, {"AND.4 #,$3", "       ^ 42"}},
        {"anp 3 8", false, {"AND.4 #8,$3", "        ^ 42"}},

        // Absent operands: the fixed texts go in all the same, with no fault.
        {"LAI", false, {"MOVE.4#,A"}},
        {"EI", false, {"ION#"}},
        {"LAM", false, {"MOVE.4,A"}},
        {"XAM ; count", false, {"EX.4 A,; count"}},
        {"CALT", false, {"CALLDET{}"}},

        // Layout between the fields stays, tabs included.
        {"\tLAI\t15\t; count", false, {"\tMOVE.4\t#15,A\t; count"}},
        {"\tLAM\tHL+\t; next", false, {"\tMOVESKIP.4,LEQ0\t{HL+},A\t; next"}},
        {"XAM HL+ ; next", false, {"EXSKIP.4,LEQ0 A,{HL+} ; next"}},

        // LAM and XAM rewrite five register operands; any other stays as
        // extracted, not converted as an expression.
        {"LAM H'FF", false, {"MOVE.4 H'FF,A"}},
        {"LAI H'FF", false, {"MOVE.4 #16'FF,A"}},
        {"LAM DE", false, {"MOVE.4 {DE},A"}},
        {"LAM HL", false, {"MOVE.4 {HL},A"}},
        {"LAM DL", false, {"MOVE.4 {DL},A"}},
        {"LAM HL+", false, {"MOVESKIP.4,LEQ0 {HL+},A"}},
        {"LAM HL-", false, {"MOVESKIP.4,LEQ15 {HL-},A"}},
        {"XAM DE", false, {"EX.4 A,{DE}"}},
        {"XAM HL", false, {"EX.4 A,{HL}"}},
        {"XAM DL", false, {"EX.4 A,{DL}"}},
        {"XAM HL+", false, {"EXSKIP.4,LEQ0 A,{HL+}"}},
        {"XAM HL-", false, {"EXSKIP.4,LEQ15 A,{HL-}"}},
        {"LAM DE", true, {"MOVE {DE},A"}},
        {"LAM HL", true, {"MOVE {HL},A"}},
        {"LAM DL", true, {"MOVE {DL},A"}},
        {"LAM HL+", true, {"MOVESKIP,LEQ0 {HL+},A"}},
        {"LAM HL-", true, {"MOVESKIP,LEQ15 {HL-},A"}},
        {"XAM DE", true, {"EX A,{DE}"}},
        {"XAM HL", true, {"EX A,{HL}"}},
        {"XAM DL", true, {"EX A,{DL}"}},
        {"XAM HL+", true, {"EXSKIP,LEQ0 A,{HL+}"}},
        {"xam hl-", true, {"EXSKIP,LEQ15 A,{HL-}"}},
        {"LAM hl", false, {"MOVE.4 {HL},A"}},
        {"LAM 0FH", false, {"MOVE.4 0FH,A"}},
        {"LAM HLX", false, {"MOVE.4 HLX,A"}},
        {"XAM A", false, {"EX.4 A,A"}},
        {"XAM HL++", false, {"EX.4 A,HL++"}},
        {"XAM 'x'", false, {"EX.4 A,'x'"}},

        // "/N" (each row of the vocabulary is checked under it as well).
        {"loop:\tasc\t; c", true, {"loop:\tADDSKIP,CS\t{HL},A\t; c"}},
    };
    // Each case runs with its own NoDataSize setting. The full vector is compared, so a missing or
    // extra marker line fails too.
    for (const EdgeCase& c : cases) {
        // The "(/N)" suffix separates cases whose source lines are identical, such as the two "CMA
        // 1" rows.
        SCOPED_TRACE(std::string(c.line) + (c.noDataSize ? "  (/N)" : ""));
        EXPECT_EQ(TranslateOneLine(c.line, {.NoDataSize = c.noDataSize}), c.out);
    }
}

}  // namespace
}  // namespace zibrotan
