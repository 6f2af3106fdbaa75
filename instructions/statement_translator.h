// The statement steps: the mnemonic dispatch with its rewrite forms, and the
// data lists, directives and symbol definitions it hands statements to.
#pragma once

#include "instructions/mnemonic_table.h"
#include "operands/operand_rewriter.h"
#include "scanner/sinks.h"

namespace zibrotan {

class StatementTranslator : public OperandRewriter {
public:
    StatementTranslator(ConsoleSink& console, OutputSink& output) : OperandRewriter(console), output_(output) {}

    // ".4" and ".8", or both empty under "/N".
    IdentText SizeSuffix4{".4"};
    IdentText SizeSuffix8{".8"};
    // False when a data list has written the statement's lines itself.
    bool EmitSourceLine = true;
    // What the current line turned out to be.
    LineKind StatementKind = LineKind::Empty;

    // Instructions (instructions/dispatch.cpp).
    void TranslateMnemonic();
    void TranslateLoadExchange(bool load);

    // Data lists, directives, symbol definitions (directives/).
    void TranslateDataList();
    void TranslateDirective();
    void TranslateSymbolDefinition();

protected:
    OutputSink& output_;

private:
    // Mnemonic, size and condition, then a tab and the fixed operand if any.
    template <int Capacity>
    void ComposeReplacement(const MnemonicRow& row, ShortString<Capacity>& text) const;
    void RunOperandOperation(const MnemonicRow& row);
};

}  // namespace zibrotan
