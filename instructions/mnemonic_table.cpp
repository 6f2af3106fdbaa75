/*
 * Holds the constant vocabulary of NEC mnemonics, each with how it is rewritten into CALM, and an
 * open-addressed hash index over those mnemonics that FindMnemonic probes. The index is built once
 * at static initialization. Each row's mnemonic is packed into the eight bytes of an IdentText and
 * hashed into one of 256 slots. A lookup packs the scanned word the same way, hashes it and walks
 * the probe run until it meets the same key or an empty slot. A row's offset from
 * MnemonicTable.data() is its identity elsewhere: StatementTranslator indexes its composed
 * replacements and operand texts by it.
 */
#include "instructions/mnemonic_table.h"

#include <cstdint>

namespace zibrotan {

namespace {

using F = RewriteForm;
using O = OperandOperation;
// S0 rows get no size suffix. S4 rows get the size4 text and S8 rows the size8 text that
// ComposeReplacement is given: ".4" and ".8" by default, empty under "/N". Only FixedOperand,
// OperandRewrite and LongFixedOperand rows get a suffix. Rename, Directive and DataList rows are
// written as their CALM text alone, so a Directive row such as CSEG can carry a whole text, blanks
// and comment included, in that column.
constexpr DataSize S0 = DataSize::None;
// Example: the LDS row is FixedOperand, MOVESKIP, S4, condition ",LEQ15", fixed operand "{HL-},A".
// It composes to MOVESKIP.4,LEQ15, a tab and {HL-},A by default, and to MOVESKIP,LEQ15, a tab and
// {HL-},A under "/N". Likewise ASC gives ADDSKIP.4,CS, a tab and {HL},A.
constexpr DataSize S4 = DataSize::Size4;
// For operand rows the two text columns surround the converted operand X. LAI is Prefixed with "#"
// and "A", giving #X,A after MOVE.4. OP is After with "A" and "$", giving A,$X. CALT is Wrapped
// with "{" and "}", giving {X}. CALL is Wrapped with two empty texts, so its operand is only
// converted. The CALM column of the LoadExchange rows LAM and XAM is not used:
// TranslateLoadExchange builds their mnemonic itself.
constexpr DataSize S8 = DataSize::Size8;

}  // namespace

// clang-format off
// Grouped by the length of the mnemonic, 1 to 6 characters.
constinit const std::array<MnemonicRow, kMnemonicCount> MnemonicTable = {{
//   NEC       Form                  CALM                  Size Cond.      Fixed operand                          Operation     Texts
    {"L",      F::FixedOperand,      "MOVE",               S4,  "",        "{HL},A",                             O::None,      "", ""},
    {"X",      F::FixedOperand,      "EX",                 S4,  "",        "A,{HL}",                             O::None,      "", ""},

    {"DI",     F::OperandRewrite,    "IOFF",               S0,  "",        "",                                   O::Prefixed,  "#", ""},
    {"EI",     F::OperandRewrite,    "ION",                S0,  "",        "",                                   O::Prefixed,  "#", ""},
    {"IP",     F::OperandRewrite,    "MOVE",               S4,  "",        "",                                   O::Prefixed,  "$", "A"},
    {"OP",     F::OperandRewrite,    "MOVE",               S4,  "",        "",                                   O::After,     "A", "$"},
    {"RC",     F::Rename,            "CLRC",               S0,  "",        "",                                   O::None,      "", ""},
    {"RT",     F::Rename,            "RET",                S0,  "",        "",                                   O::None,      "", ""},
    {"SC",     F::Rename,            "SETC",               S0,  "",        "",                                   O::None,      "", ""},
    {"ST",     F::FixedOperand,      "MOVE",               S4,  "",        "A,{HL}",                             O::None,      "", ""},
    {"DB",     F::DataList,          ".DATA.8",            S0,  "",        "",                                   O::None,      "", ""},

    {"ANL",    F::FixedOperand,      "AND",                S4,  "",        "{HL},A",                             O::None,      "", ""},
    {"ANP",    F::OperandRewrite,    "AND",                S4,  "",        "",                                   O::PortMask,  "", ""},
    {"ASC",    F::FixedOperand,      "ADDSKIP",            S4,  ",CS",     "{HL},A",                             O::None,      "", ""},
    {"CMA",    F::FixedOperand,      "NOT",                S4,  "",        "A",                                  O::None,      "", ""},
    {"DES",    F::FixedOperand,      "DECSKIP",            S4,  ",15",     "E",                                  O::None,      "", ""},
    {"DLS",    F::FixedOperand,      "DECSKIP",            S4,  ",15",     "L",                                  O::None,      "", ""},
    {"EXL",    F::FixedOperand,      "XOR",                S4,  "",        "{HL},A",                             O::None,      "", ""},
    {"IES",    F::FixedOperand,      "INCSKIP",            S4,  ",0",      "E",                                  O::None,      "", ""},
    {"ILS",    F::FixedOperand,      "INCSKIP",            S4,  ",0",      "L",                                  O::None,      "", ""},
    {"IP1",    F::FixedOperand,      "MOVE",               S4,  "",        "$P1,A",                              O::None,      "", ""},
    {"IPL",    F::FixedOperand,      "MOVE",               S4,  "",        "${L},A",                             O::None,      "", ""},
    {"JAM",    F::OperandRewrite,    "JUMP",               S0,  "",        "",                                   O::Wrapped,   "P^D^{{HL}}+{A}*16+", ""},
    {"JCP",    F::OperandRewrite,    "JUMP",               S0,  "",        "",                                   O::Wrapped,   "!", ""},
    {"JMP",    F::OperandRewrite,    "JUMP",               S0,  "",        "",                                   O::Wrapped,   "12^", ""},
    {"LAI",    F::OperandRewrite,    "MOVE",               S4,  "",        "",                                   O::Prefixed,  "#", "A"},
    {"LAM",    F::LoadExchange,      "MOVE",               S4,  "",        "",                                   O::None,      "", ""},
    {"LDI",    F::OperandRewrite,    "MOVE",               S4,  "",        "",                                   O::Prefixed,  "#", "D"},
    {"LDS",    F::FixedOperand,      "MOVESKIP",           S4,  ",LEQ15",  "{HL-},A",                            O::None,      "", ""},
    {"LEI",    F::OperandRewrite,    "MOVE",               S4,  "",        "",                                   O::Prefixed,  "#", "E"},
    {"LHI",    F::OperandRewrite,    "MOVE",               S4,  "",        "",                                   O::Prefixed,  "#", "H"},
    {"LIS",    F::FixedOperand,      "MOVESKIP",           S4,  ",LEQ0",   "{HL+},A",                            O::None,      "", ""},
    {"LLI",    F::OperandRewrite,    "MOVE",               S4,  "",        "",                                   O::Prefixed,  "#", "L"},
    {"NOP",    F::Keep,              "",                   S0,  "",        "",                                   O::None,      "", ""},
    {"OP3",    F::FixedOperand,      "MOVE",               S4,  "",        "A,$P3",                              O::None,      "", ""},
    {"OPL",    F::FixedOperand,      "MOVE",               S4,  "",        "A,${L}",                             O::None,      "", ""},
    {"ORL",    F::FixedOperand,      "OR",                 S4,  "",        "{HL},A",                             O::None,      "", ""},
    {"ORP",    F::OperandRewrite,    "OR",                 S4,  "",        "",                                   O::PortMask,  "", ""},
    {"RAR",    F::FixedOperand,      "RRC",                S4,  "",        "A",                                  O::None,      "", ""},
    {"RMB",    F::OperandRewrite,    "CLR",                S4,  "",        "",                                   O::Prefixed,  "{HL}:#", ""},
    {"RTS",    F::Rename,            "RETSKIP",            S0,  "",        "",                                   O::None,      "", ""},
    {"SIO",    F::FixedOperand,      "START",              S0,  "",        "SIO",                                O::None,      "", ""},
    {"SKC",    F::Rename,            "SKIP,CS",            S0,  "",        "",                                   O::None,      "", ""},
    {"SKI",    F::OperandRewrite,    "SKIP,ION",           S0,  "",        "",                                   O::Prefixed,  "#", ""},
    {"SMB",    F::OperandRewrite,    "SET",                S4,  "",        "",                                   O::Prefixed,  "{HL}:#", ""},
    {"TAD",    F::FixedOperand,      "MOVE",               S4,  "",        "A,D",                                O::None,      "", ""},
    {"TAE",    F::FixedOperand,      "MOVE",               S4,  "",        "A,E",                                O::None,      "", ""},
    {"TAH",    F::FixedOperand,      "MOVE",               S4,  "",        "A,H",                                O::None,      "", ""},
    {"TAL",    F::FixedOperand,      "MOVE",               S4,  "",        "A,L",                                O::None,      "", ""},
    {"TDA",    F::FixedOperand,      "MOVE",               S4,  "",        "D,A",                                O::None,      "", ""},
    {"TEA",    F::FixedOperand,      "MOVE",               S4,  "",        "E,A",                                O::None,      "", ""},
    {"THA",    F::FixedOperand,      "MOVE",               S4,  "",        "H,A",                                O::None,      "", ""},
    {"TLA",    F::FixedOperand,      "MOVE",               S4,  "",        "L,A",                                O::None,      "", ""},
    {"XAD",    F::FixedOperand,      "EX",                 S4,  "",        "A,D",                                O::None,      "", ""},
    {"XAE",    F::FixedOperand,      "EX",                 S4,  "",        "A,E",                                O::None,      "", ""},
    {"XAH",    F::FixedOperand,      "EX",                 S4,  "",        "A,H",                                O::None,      "", ""},
    {"XAL",    F::FixedOperand,      "EX",                 S4,  "",        "A,L",                                O::None,      "", ""},
    {"XAM",    F::LoadExchange,      "EX",                 S4,  "",        "",                                   O::None,      "", ""},
    {"XDS",    F::FixedOperand,      "EXSKIP",             S4,  ",LEQ15",  "A,{HL-}",                            O::None,      "", ""},
    {"XIS",    F::FixedOperand,      "EXSKIP",             S4,  ",LEQ0",   "A,{HL+}",                            O::None,      "", ""},
    {"DET",    F::DataList,          ".DATA.8",            S0,  "",        "",                                   O::None,      "", ""},
    {"END",    F::Directive,         ".END",               S0,  "",        "",                                   O::None,      "", ""},
    {"ORG",    F::Directive,         ".LOC",               S0,  "",        "",                                   O::None,      "", ""},
    {"RES",    F::Directive,         ".BLK.8",             S0,  "",        "",                                   O::None,      "", ""},

    {"ACSC",   F::FixedOperand,      "ADDCSKIP",           S4,  ",CS",     "{HL},A",                             O::None,      "", ""},
    {"AISC",   F::OperandRewrite,    "ADDSKIP",            S4,  ",CS",     "",                                   O::Prefixed,  "#", "A"},
    {"CALL",   F::Keep,              "",                   S0,  "",        "",                                   O::Wrapped,   "", ""},
    {"CALT",   F::OperandRewrite,    "CALLDET",            S0,  "",        "",                                   O::Wrapped,   "{", "}"},
    {"DDRS",   F::OperandRewrite,    "DECSKIP",            S4,  ",15",     "",                                   O::Prefixed,  "", ""},
    {"HALT",   F::Rename,            "SLEEP",              S0,  "",        "",                                   O::None,      "", ""},
    {"IDRS",   F::OperandRewrite,    "INCSKIP",            S4,  ",0",      "",                                   O::Prefixed,  "", ""},
    {"IP54",   F::FixedOperand,      "MOVE",               S8,  "",        "$P5P4,A{HL}",                        O::None,      "", ""},
    {"LADR",   F::OperandRewrite,    "MOVE",               S4,  "",        "",                                   O::Prefixed,  "", "A"},
    {"LDEI",   F::OperandRewrite,    "MOVE",               S8,  "",        "",                                   O::Prefixed,  "#", "DE"},
    {"LHLI",   F::OperandRewrite,    "MOVE",               S8,  "",        "",                                   O::Prefixed,  "#", "HL"},
    {"LHLT",   F::OperandRewrite,    "MOVE",               S8,  "",        "",                                   O::Prefixed,  "P^", "HL"},
    {"OP54",   F::FixedOperand,      "MOVE",               S8,  "",        "A{HL},$P5P4",                        O::None,      "", ""},
    {"STOP",   F::Keep,              "",                   S0,  "",        "",                                   O::None,      "", ""},
    {"XADR",   F::OperandRewrite,    "EX",                 S4,  "",        "",                                   O::After,     "A", ""},
    {"XHDR",   F::OperandRewrite,    "EX",                 S4,  "",        "",                                   O::After,     "H", ""},
    {"XLDR",   F::OperandRewrite,    "EX",                 S4,  "",        "",                                   O::After,     "L", ""},
    {"BASE",   F::Directive,         ".BASE",              S0,  "",        "",                                   O::None,      "", ""},
    {"CSEG",   F::Directive,         ".APC    0 ; CSEG",   S0,  "",        "",                                   O::None,      "", ""},
    {"DSEG",   F::Directive,         ".APC    1 ; DSEG",   S0,  "",        "",                                   O::None,      "", ""},

    {"LAMTL",  F::LongFixedOperand,  "MOVE",               S8,  "",        "P^D^{{HL}}+{A}*16+{PC11_8},A{HL}",   O::None,      "", ""},
    {"POPDE",  F::FixedOperand,      "POP",                S8,  "",        "DE",                                 O::None,      "", ""},
    {"POPHL",  F::FixedOperand,      "POP",                S8,  "",        "HL",                                 O::None,      "", ""},
    {"PSHDE",  F::FixedOperand,      "PUSH",               S8,  "",        "DE",                                 O::None,      "", ""},
    {"PSHHL",  F::FixedOperand,      "PUSH",               S8,  "",        "HL",                                 O::None,      "", ""},
    {"RTPSW",  F::Rename,            "RETF",               S0,  "",        "",                                   O::None,      "", ""},
    {"SKABT",  F::OperandRewrite,    "TESTSKIP",           S4,  ",BS",     "",                                   O::Prefixed,  "A:#", ""},
    {"SKAEI",  F::OperandRewrite,    "COMPSKIP",           S4,  ",EQ",     "",                                   O::Prefixed,  "#", "A"},
    {"SKAEM",  F::FixedOperand,      "COMPSKIP",           S4,  ",EQ",     "{HL},A",                             O::None,      "", ""},
    {"SKDEI",  F::OperandRewrite,    "COMPSKIP",           S4,  ",EQ",     "",                                   O::Prefixed,  "#", "D"},
    {"SKEEI",  F::OperandRewrite,    "COMPSKIP",           S4,  ",EQ",     "",                                   O::Prefixed,  "#", "E"},
    {"SKHEI",  F::OperandRewrite,    "COMPSKIP",           S4,  ",EQ",     "",                                   O::Prefixed,  "#", "H"},
    {"SKLEI",  F::OperandRewrite,    "COMPSKIP",           S4,  ",EQ",     "",                                   O::Prefixed,  "#", "L"},
    {"SKMBF",  F::OperandRewrite,    "TESTSKIP",           S4,  ",BC",     "",                                   O::Prefixed,  "{HL}:#", ""},
    {"SKMBT",  F::OperandRewrite,    "TESTSKIP",           S4,  ",BS",     "",                                   O::Prefixed,  "{HL}:#", ""},
    {"TAMSP",  F::FixedOperand,      "MOVE",               S8,  "",        "A{HL},SP",                           O::None,      "", ""},
    {"TIMER",  F::FixedOperand,      "START",              S0,  "",        "TIMER",                              O::None,      "", ""},
    {"TSPAM",  F::FixedOperand,      "MOVE",               S8,  "",        "SP,A{HL}",                           O::None,      "", ""},

    {"TAMMOD", F::FixedOperand,      "MOVE",               S8,  "",        "A{HL},MOD",                          O::None,      "", ""},
    {"TAMSIO", F::FixedOperand,      "MOVE",               S8,  "",        "A{HL},SIO",                          O::None,      "", ""},
    {"TCNTAM", F::FixedOperand,      "MOVE",               S8,  "",        "CT,A{HL}",                           O::None,      "", ""},
    {"TSIOAM", F::FixedOperand,      "MOVE",               S8,  "",        "SIO,A{HL}",                          O::None,      "", ""},
}};
// clang-format on

namespace {

// A mnemonic is looked up by the eight bytes of its IdentText: the word,
// first character first, then end marks. No word of the table holds an end
// mark, so two words never share a key, and no key is 0.
std::uint64_t PackWord(std::string_view word) { return IdentText(word).Word8(); }

// With 106 rows in 256 slots the index stays under half full, so probe runs stay short and at
// least 150 slots are always empty. kSlots must stay above kMnemonicCount, or the build loop below
// never finds a free slot. It must also not drop below 256, since SlotOf yields any slot from 0 to
// 255.
constexpr unsigned kSlots = 256;  // more than twice the rows: short probe runs

// Multiplies the key by a fixed 64-bit constant, wrapping modulo 2^64, and keeps the top eight
// bits of the product. Every key therefore maps to a slot from 0 to 255. Carries let every byte of
// the packed word, its later characters and end marks included, reach those top bits.
constexpr unsigned SlotOf(std::uint64_t key) { return static_cast<unsigned>((key * 0x9E3779B97F4A7C15ULL) >> 56); }

// Open addressing with linear probing; key 0 marks an empty slot.
struct MnemonicIndex {
    // Value-initialized to all zeros, so every slot starts empty.
    std::array<std::uint64_t, kSlots> keys{};
    // rows[s] is the MnemonicTable index of the word in keys[s]. One byte holds it, since the
    // table's 106 rows are numbered 0 to 105.
    std::array<unsigned char, kSlots> rows{};
};

// Filled in table order. Each row goes to its hashed slot or, if that slot is taken, to the next
// free one, wrapping from 255 to 0. A later row may land past an earlier row's home slot. Lookup
// still finds every row, because probing stops only at an empty slot and never at one held by
// another key.
const MnemonicIndex kIndex = [] {
    MnemonicIndex index;
    // MnemonicTable is constinit, so its rows are already in place when this loop reads them
    // during dynamic initialization.
    for (size_t row = 0; row < MnemonicTable.size(); ++row) {
        // PackWord builds an IdentText from the mnemonic, so each stored key is exactly what Word8
        // gives for a scanned identifier of the same spelling.
        const std::uint64_t key = PackWord(MnemonicTable[row].nec);
        unsigned slot = SlotOf(key);
        while (index.keys[slot] != 0) slot = (slot + 1) % kSlots;
        index.keys[slot] = key;
        index.rows[slot] = static_cast<unsigned char>(row);
    }
    return index;
}();

// Probes from the key's home slot. A slot holding the key yields its row. An empty slot ends the
// run, since insertion would have placed the key there or earlier. The loop has no bound of its
// own and ends because 150 slots stay empty.
const MnemonicRow* FindKey(std::uint64_t key) {
    for (unsigned slot = SlotOf(key);; slot = (slot + 1) % kSlots) {
        // A match compares all eight bytes at once, so a word that only begins like a mnemonic has
        // a different key and does not match. LAMT, for one, does not match LAMTL.
        if (kIndex.keys[slot] == key) return &MnemonicTable[kIndex.rows[slot]];
        if (kIndex.keys[slot] == 0) return nullptr;
    }
}

}  // namespace

// Every mnemonic in the table has one to six characters, so empty words and longer ones are
// rejected here without hashing.
const MnemonicRow* FindMnemonic(const IdentText& word) {
    // An identifier holds no end mark: its eight bytes are its key.
    if (word.Empty() || word.Length() > 6) return nullptr;
    // A miss returns nullptr, which TranslateMnemonic turns into a line left as written.
    return FindKey(word.Word8());
}

}  // namespace zibrotan
