// The vocabulary: one constant row per NEC mnemonic and what it becomes.
#pragma once

#include <array>
#include <string_view>

#include "scanner/short_string.h"

namespace zibrotan {

enum class RewriteForm {
    Rename,            // the CALM mnemonic alone
    FixedOperand,      // mnemonic, size, condition, a tab, the fixed operand
    OperandRewrite,    // mnemonic, size, condition; the operand by the row's operation
    Keep,              // the mnemonic stays as written (NOP, STOP, CALL)
    LoadExchange,      // LAM, XAM
    LongFixedOperand,  // as FixedOperand, too long to be composed in Ident
    Directive,         // ORG, RES, END, CSEG, DSEG, BASE
    DataList,          // DB, DET
};

enum class OperandOperation { None, Prefixed, After, Wrapped, PortMask };

// Size 4 writes the ".4" suffix, size 8 the ".8" suffix; both are empty under "/N".
enum class DataSize { None, Size4, Size8 };

struct MnemonicRow {
    std::string_view nec;
    RewriteForm form;
    std::string_view calm;
    DataSize size;
    std::string_view condition;
    std::string_view fixedOperand;
    OperandOperation operation;
    std::string_view text1;  // Prefix (Prefixed, Wrapped) or First (After)
    std::string_view text2;  // Second (Prefixed), Prefix (After) or Suffix (Wrapped)
};

inline constexpr int kMnemonicCount = 106;
extern const std::array<MnemonicRow, kMnemonicCount> MnemonicTable;

// The row whose mnemonic equals word as a whole, or nullptr: one hashed
// probe of packed words, nothing allocated. The word is an identifier as
// ScanIdent leaves it: its bytes are the key.
const MnemonicRow* FindMnemonic(const IdentText& word);

}  // namespace zibrotan
