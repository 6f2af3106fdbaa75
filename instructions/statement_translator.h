// The statement step: the mnemonic dispatch with its rewrite forms, which
// hands data lists and directives on to directives/.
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

    // With the ".4" and ".8" suffixes (the default), or without them ("/N").
    void SetDataSize(bool withSize);
    bool WithDataSize() const { return !sizeSuffix4_.Empty(); }

    // Each line starts as an empty statement whose line is to be written.
    void StartStatement() {
        writesSourceLine_ = true;
        statementKind_ = LineKind::Empty;
    }
    // What the current line turned out to be.
    LineKind StatementKind() const { return statementKind_; }
    void SetStatementKind(LineKind kind) { statementKind_ = kind; }
    // False when a data list has written the statement's lines itself.
    bool WritesSourceLine() const { return writesSourceLine_; }

    // The mnemonic is in Ident; ScanPos stands on what follows it, past the
    // blanks.
    void TranslateMnemonic();

protected:
    OutputSink& Output() const { return output_; }

private:
    OutputSink& output_;
    // ".4", or empty under "/N". The ".8" of the table's rows is composed
    // into their replacements.
    IdentText sizeSuffix4_{".4"};
    bool writesSourceLine_ = true;
    LineKind statementKind_ = LineKind::Empty;

    // The rarer statements are kept out of TranslateMnemonic, so that the
    // common ones pay no more than they use.
    ZIBROTAN_NOINLINE void TranslateLoadExchange(bool load);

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
