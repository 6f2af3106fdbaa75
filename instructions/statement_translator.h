// The statement steps: the mnemonic dispatch with its rewrite forms, and the
// data lists, directives and symbol definitions it hands statements to.
#pragma once

#include <array>
#include <string>

#include "core/observer.h"
#include "core/sinks.h"
#include "instructions/mnemonic_table.h"
#include "operands/operand_rewriter.h"

namespace zibrotan {

class StatementTranslator : public OperandRewriter {
public:
    StatementTranslator(ConsoleSink& console, OutputSink& output);

    // ".4", or empty under "/N"; set through SetDataSize. The ".8" of the
    // table's rows is composed into their replacements.
    IdentText SizeSuffix4{".4"};
    void SetDataSize(bool withSize);
    // False when a data list has written the statement's lines itself.
    bool EmitSourceLine = true;
    // What the current line turned out to be.
    LineKind StatementKind = LineKind::Empty;

    // Instructions (instructions/dispatch.cpp). The mnemonic is in Ident;
    // ScanPos stands on what follows it, past the blanks.
    void TranslateMnemonic();
    // The rarer statements are kept out of TranslateMnemonic, so that the
    // common ones pay no more than they use.
    ZIBROTAN_NOINLINE void TranslateLoadExchange(bool load);

    // Data lists, directives, symbol definitions (directives/).
    ZIBROTAN_NOINLINE void TranslateDataList();
    ZIBROTAN_NOINLINE void TranslateDirective();
    void TranslateSymbolDefinition();

protected:
    OutputSink& output_;

private:
    // What each row's mnemonic is replaced by, composed once for each data
    // size option, indexed like MnemonicTable.
    using ReplacementTexts = std::array<PaddedText, kMnemonicCount>;
    static const ReplacementTexts& Replacements(bool withSize);
    // Mnemonic, size and condition, then a tab and the fixed operand if any.
    template <int Capacity>
    static void ComposeReplacement(const MnemonicRow& row, std::string_view size4, std::string_view size8,
                                   ShortString<Capacity>& text);
    ZIBROTAN_ALWAYS_INLINE void RunOperandOperation(const MnemonicRow& row);  // used in dispatch.cpp only
    // The texts each row's operation puts before and after its operand,
    // composed once, indexed like MnemonicTable.
    struct OperandTexts {
        PaddedText before, after;
    };
    static const std::array<OperandTexts, kMnemonicCount>& OperandFieldTexts();

    const ReplacementTexts* replacements_;
    const std::array<OperandTexts, kMnemonicCount>* operandTexts_;
};

}  // namespace zibrotan
