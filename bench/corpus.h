// A deterministic NEC source of any length for the benchmarks: every kind of
// statement in the proportions of a real program (mostly short instruction
// lines, some comments and blank lines, symbol definitions, data lists with
// strings, directives and a few faulty lines), about 20 bytes a line, CR LF
// line ends. The same line count always gives the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zibrotan::bench {

class CorpusGenerator {
public:
    explicit CorpusGenerator(std::uint64_t seed = 0x7508'1990'0425ULL) : state_(seed) {}

    // Appends one line with its CR LF to out.
    void AppendLine(std::string& out) {
        line_.clear();
        // Per mille: 70 blank, 100 comment, 20 label alone, 50 EQU/SET, 20
        // DB/DET, 12 directive, 3 word not in the table, 1 faulty, 724
        // instruction.
        const unsigned roll = Below(1000);
        if (roll < 70) {
            // blank line
        } else if (roll < 160) {
            CommentLine();
        } else if (roll < 170) {
            line_ += "; ";
            line_.append(20 + Below(40), Pick(std::array{'-', '=', '*'}));
        } else if (roll < 190) {
            LabelName(true);
        } else if (roll < 240) {
            SymbolDefinition();
        } else if (roll < 260) {
            DataList();
        } else if (roll < 272) {
            Directive();
        } else if (roll < 275) {
            Statement(Pick(kUnknownWords), "");  // an operand after one would be fault 46
        } else if (roll < 276) {
            FaultyLine();
        } else {
            Instruction();
        }
        out += line_;
        out += "\r\n";
    }

    // Appends the last line of a source.
    static void AppendEnd(std::string& out) { out += "\tEND\tRESET\r\n"; }

    // Appends a whole source of `lines` lines: lines - 1 statements, then END.
    void Append(std::string& out, std::uint64_t lines) {
        if (lines == 0) return;
        for (std::uint64_t i = 1; i < lines; ++i) AppendLine(out);
        AppendEnd(out);
    }

private:
    // splitmix64: fixed across platforms and library versions, unlike the
    // standard distributions.
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    unsigned Below(unsigned n) { return static_cast<unsigned>(Next() % n); }
    template <typename T, size_t N>
    T Pick(const std::array<T, N>& items) {
        return items[Below(N)];
    }

    static constexpr std::array<std::string_view, 7> kRename = {"RC", "RT", "SC", "RTS", "SKC", "HALT", "RTPSW"};
    static constexpr std::array<std::string_view, 51> kFixed = {
        "L",     "X",      "ST",     "ANL",    "ASC",    "CMA",   "DES",   "DLS",   "EXL",   "IES",   "ILS",
        "IP1",   "IPL",    "LDS",    "LIS",    "OP3",    "OPL",   "ORL",   "RAR",   "SIO",   "TAD",   "TAE",
        "TAH",   "TAL",    "TDA",    "TEA",    "THA",    "TLA",   "XAD",   "XAE",   "XAH",   "XAL",   "XDS",
        "XIS",   "ACSC",   "IP54",   "OP54",   "POPDE",  "POPHL", "PSHDE", "PSHHL", "SKAEM", "TAMSP", "TIMER",
        "TSPAM", "TAMMOD", "TAMSIO", "TCNTAM", "TSIOAM", "LAMTL", "NOP"};
    // Prefixed forms with a 4-bit immediate.
    static constexpr std::array<std::string_view, 16> kImmediate = {
        "LAI",   "LAI",   "LAI",   "LDI",   "LEI",   "LHI",   "LLI", "AISC",
        "SKAEI", "SKAEI", "SKDEI", "SKEEI", "SKHEI", "SKLEI", "DI",  "EI"};
    // Prefixed forms with a bit number.
    static constexpr std::array<std::string_view, 6> kBit = {"SMB", "RMB", "SKMBT", "SKMBF", "SKABT", "SKI"};
    // Prefixed forms with an address or an 8-bit value.
    static constexpr std::array<std::string_view, 9> kAddress = {"LHLI", "LHLI", "LHLI", "LDEI", "LADR",
                                                                 "DDRS", "IDRS", "LHLT", "IP"};
    static constexpr std::array<std::string_view, 4> kAfter = {"OP", "XADR", "XHDR", "XLDR"};
    static constexpr std::array<std::string_view, 6> kJump = {"JCP", "JCP", "JMP", "CALL", "CALT", "JAM"};
    static constexpr std::array<std::string_view, 7> kLoadOperand = {"HL", "HL+", "HL-", "DE", "DL", "hl+", "TEMP"};
    static constexpr std::array<std::string_view, 12> kSymbols = {
        "TEMP", "SETPT", "DACVAL", "FLAGS", "TICK", "KEYOLD", "DISBUF", "SERBUF", "POUT", "PSENS", "MKEYS", "LOOP"};
    static constexpr std::array<std::string_view, 4> kUnknownWords = {"PUSHALL", "WAIT", "INCW", "MACRO1"};
    static constexpr std::array<std::string_view, 12> kCommentWords = {
        "next", "digit", "nibble", "carry", "the", "port", "set", "timer", "skip", "wait", "A := (HL)", "done"};

    // Optional label, then a tab (or blanks), the mnemonic, and the operand.
    void Statement(std::string_view mnemonic, const std::string& operand) {
        if (Below(100) < 20) LabelName(true);
        Separator();
        const bool lower = Below(100) < 3;
        for (char c : mnemonic) line_ += lower && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (!operand.empty()) {
            Separator();
            line_ += operand;
        }
        if (Below(100) < 45) {
            line_ += Below(2) ? "\t\t; " : " ; ";
            CommentWords(1 + Below(5));
        }
    }

    void Separator() {
        if (Below(100) < 10) {
            line_.append(1 + Below(6), ' ');
        } else {
            line_ += '\t';
        }
    }

    // A name such as SETZ42: the start of a symbol, a letter, a number.
    std::string Name() {
        std::string name(Pick(kSymbols).substr(0, 1 + Below(4)));
        name += static_cast<char>('A' + Below(26));
        name += std::to_string(Below(100));
        return name;
    }

    void LabelName(bool colon) {
        line_ += Name();
        if (colon) line_ += ':';
    }

    void CommentWords(unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            if (i > 0) line_ += ' ';
            line_ += Pick(kCommentWords);
        }
    }

    void CommentLine() {
        line_ += Below(4) == 0 ? ";" : "; ";
        CommentWords(2 + Below(6));
    }

    // A number in one of the radix notations.
    std::string Number(unsigned value) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        auto digits = [&](unsigned radix, unsigned minimum) {
            std::string text;
            unsigned v = value;
            do {
                text.insert(text.begin(), kHex[v % radix]);
                v /= radix;
            } while (v != 0);
            while (text.size() < minimum) text.insert(text.begin(), '0');
            return text;
        };
        switch (Below(13)) {
            case 0:
            case 1:
            case 2:
                return std::to_string(value);
            case 3:
            case 4: {
                std::string hex = digits(16, 1);
                return (hex[0] > '9' ? "0" : "") + hex + "H";
            }
            case 5:
                return digits(2, 4) + "B";
            case 6:
                return digits(8, 1) + (Below(2) ? "Q" : "O");
            case 7:
                return std::to_string(value) + "D";
            case 8:
                return (Below(2) ? "H'" : "X'") + digits(16, 1);
            case 9:
                return "B'" + digits(2, 4);
            case 10:
                return (Below(2) ? "Q'" : "O'") + digits(8, 1);
            case 11:
                return "D'" + std::to_string(value);
            default: {
                std::string hex = digits(16, 2);
                return "0" + hex + "X";
            }
        }
    }

    // An operand expression: mostly a number or a symbol, sometimes HIGH,
    // LOW, an operator word, "$" or a character constant. An instruction's
    // operand ends at a blank, so only symbol definitions and data lists
    // (wide) get the forms with blanks.
    std::string Expression(unsigned limit, bool wide = false) {
        switch (Below(20)) {
            case 0:
                if (wide) return (Below(2) ? "LOW " : "HIGH ") + std::string(Pick(kSymbols));
                [[fallthrough]];
            case 1:
                return std::string(Below(2) ? "LOW(" : "HIGH(") + std::string(Pick(kSymbols)) + ")";
            case 2:
                return std::string(Pick(kSymbols)) + (Below(2) ? "+" : "-") + std::to_string(1 + Below(3));
            case 3:
                if (wide) {
                    static constexpr std::array<std::string_view, 7> kOperators = {
                        " SHL ", " SHR ", " MOD ", " AND ", " OR ", " XOR ", " AND NOT "};
                    return std::string(Pick(kSymbols)) + std::string(Pick(kOperators)) + Number(Below(limit));
                }
                return "$+" + std::to_string(Below(4));
            case 4:
                return std::string("'") + static_cast<char>('A' + Below(26)) + "'";
            case 5:
            case 6:
            case 7:
            case 8:
                return std::string(Pick(kSymbols));
            default:
                return Number(Below(limit));
        }
    }

    std::string JumpTarget() { return Below(20) == 0 ? "$+" + std::to_string(1 + Below(4)) : Name(); }

    void Instruction() {
        const unsigned roll = Below(100);
        if (roll < 36) {
            Statement(Pick(kFixed), "");
        } else if (roll < 42) {
            Statement(Pick(kRename), "");
        } else if (roll < 60) {
            Statement(Pick(kImmediate), Expression(16));
        } else if (roll < 66) {
            Statement(Pick(kBit), Number(Below(4)));
        } else if (roll < 76) {
            Statement(Pick(kAddress), Expression(256));
        } else if (roll < 80) {
            Statement(Pick(kAfter), Expression(16));
        } else if (roll < 94) {
            Statement(Pick(kJump), JumpTarget());
        } else if (roll < 96) {
            Statement(Below(2) ? "ANP" : "ORP",
                      std::string(Pick(kSymbols)) + (Below(3) ? "," : ", ") + Number(Below(16)));
        } else {
            Statement(Below(2) ? "LAM" : "XAM", std::string(Pick(kLoadOperand)));
        }
    }

    void SymbolDefinition() {
        LabelName(false);
        Separator();
        line_ += Below(4) ? "EQU" : "SET";
        Separator();
        line_ += Expression(256, true);
        if (Below(100) < 20) {
            line_ += "\t; ";
            CommentWords(1 + Below(2));
        }
    }

    void DataList() {
        if (Below(2)) LabelName(true);
        Separator();
        line_ += Below(5) ? "DB" : "DET";
        Separator();
        const unsigned items = 1 + Below(4);
        for (unsigned i = 0; i < items; ++i) {
            if (i > 0) line_ += Below(3) ? "," : ", ";
            switch (Below(6)) {
                case 0: {
                    static constexpr std::array<std::string_view, 6> kStrings = {"'TEMP'",       "'SET '",      "'ERR'",
                                                                                 "'SAY \"HI\"'", "'door open'", "'OK'"};
                    line_ += Pick(kStrings);
                    break;
                }
                case 1:
                    line_ += "'";
                    line_ += static_cast<char>('A' + Below(26));
                    line_ += "'";
                    break;
                default:
                    line_ += Expression(256, true);
            }
        }
    }

    void Directive() {
        switch (Below(7)) {
            case 0:
            case 1:
                Statement("ORG", Number(Below(4096)));
                break;
            case 2:
            case 3:
                Statement("RES", Number(1 + Below(16)));
                break;
            case 4:
                Statement("ORG", "$+" + std::to_string(1 + Below(16)));
                break;
            case 5: {
                static constexpr std::array<std::string_view, 4> kRadix = {"DEC", "HEX", "OCT", "BIN"};
                Statement("BASE", std::string(Pick(kRadix)));
                break;
            }
            default:
                Statement(Below(2) ? "CSEG" : "DSEG", "");
                break;
        }
    }

    // Faults 46, 42, 2, 46 and 46: an operand too many, a missing comma, a
    // quote at the line's end, a quote inside a string, a label before EQU.
    void FaultyLine() {
        static constexpr std::array<std::string_view, 5> kFaults = {"\tLAI\t5 6", "\tANP\tPOUT 0EH", "\tCSEG\t'",
                                                                    "MSG:\tDB\t'IT''S',0", "N:\tSIZE\tEQU\t5"};
        line_ += Pick(kFaults);
    }

    std::uint64_t state_;
    std::string line_;
};

// The whole corpus of `lines` lines, as zibrotan_corpus writes it.
inline std::string GenerateCorpus(std::uint64_t lines) {
    std::string text;
    text.reserve(static_cast<size_t>(lines) * 24);
    CorpusGenerator generator;
    generator.Append(text, lines);
    return text;
}

}  // namespace zibrotan::bench
