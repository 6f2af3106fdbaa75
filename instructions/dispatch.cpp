/*
 * Turns a scanned NEC mnemonic into its CALM form. TranslateMnemonic looks the word up in
 * MnemonicTable and acts on the row's rewrite form: it replaces the mnemonic, converts the
 * operand, or hands the line to the directive or data list translators. Replacement mnemonics and
 * operand texts are composed once into static arrays indexed like MnemonicTable, and the
 * translator keeps pointers to the set in use. SetDataSize switches that set together with the
 * ".4" suffix that LAM and XAM use. Each translated line also records in statementKind_ what it
 * turned out to be.
 */
#include "directives/directives.h"
#include "instructions/statement_translator.h"

namespace zibrotan {

// Starts with the sized replacements, which match the ".4" that sizeSuffix4_ holds by default;
// after that, SetDataSize keeps the two in step.
StatementTranslator::StatementTranslator(ConsoleSink& console, OutputSink& output)
    : OperandRewriter(console),
      output_(output),
      replacements_(&Replacements(true)),
      operandTexts_(&OperandFieldTexts()) {}

// The suffix and the replacement set must change together: WithDataSize reads the suffix,
// TranslateLoadExchange appends it, and the replacements carry ".4" and ".8" already composed.
void StatementTranslator::SetDataSize(bool withSize) {
    sizeSuffix4_.Assign(withSize ? ".4" : "");
    replacements_ = &Replacements(withSize);
}

// Example: the IP54 row is S8 with fixed operand $P5P4,A{HL}. It composes MOVE.8, a tab and
// $P5P4,A{HL} when size8 is ".8", and MOVE, a tab and $P5P4,A{HL} when size8 is empty. Rows of
// size None get neither suffix.
template <int Capacity>
void StatementTranslator::ComposeReplacement(const MnemonicRow& row, std::string_view size4, std::string_view size8,
                                             ShortString<Capacity>& text) {
    text.Assign(row.calm);
    if (row.size == DataSize::Size4) text.Append(size4);
    if (row.size == DataSize::Size8) text.Append(size8);
    text.Append(row.condition);
    if (!row.fixedOperand.empty()) {
        text.Append('\t');
        text.Append(row.fixedOperand);
    }
}

// Composed as they would be in the buffer each form uses, so that a
// replacement is cut exactly where that buffer cuts it.
const StatementTranslator::ReplacementTexts& StatementTranslator::Replacements(bool withSize) {
    // FixedOperand and OperandRewrite rows go through an IdentText, and LongFixedOperand rows such
    // as LAMTL go through a LineText, since their text is too long for an IdentText. Every other
    // form keeps the bare CALM text with no suffix or condition. TranslateMnemonic never writes
    // that text for Keep or LoadExchange rows.
    static const auto compose = [](std::string_view size4, std::string_view size8) {
        ReplacementTexts texts;
        for (size_t i = 0; i < MnemonicTable.size(); ++i) {
            const MnemonicRow& row = MnemonicTable[i];
            if (row.form == RewriteForm::FixedOperand || row.form == RewriteForm::OperandRewrite) {
                IdentText text;
                ComposeReplacement(row, size4, size8, text);
                texts[i] = PaddedText(text.View());
            } else if (row.form == RewriteForm::LongFixedOperand) {
                LineText text;
                ComposeReplacement(row, size4, size8, text);
                texts[i] = PaddedText(text.View());
            } else {
                texts[i] = PaddedText(row.calm);
            }
        }
        return texts;
    };
    // Function-local statics: both arrays are composed on the first call, whichever option that
    // call asks for, and are shared by every translator after it.
    static const ReplacementTexts kWithSize = compose(".4", ".8");
    static const ReplacementTexts kWithoutSize = compose("", "");
    return withSize ? kWithSize : kWithoutSize;
}

// prefix X[,second], first,prefix X and prefix X suffix, as texts before and
// after the operand.
const std::array<StatementTranslator::OperandTexts, kMnemonicCount>& StatementTranslator::OperandFieldTexts() {
    // Composed on the first call. None and PortMask rows keep two empty texts, since
    // RunOperandOperation never reads theirs.
    static const auto kTexts = [] {
        std::array<OperandTexts, kMnemonicCount> texts;
        for (size_t i = 0; i < MnemonicTable.size(); ++i) {
            const MnemonicRow& row = MnemonicTable[i];
            LineText before, after;
            switch (row.operation) {
                case OperandOperation::Prefixed:
                    before.Assign(row.text1);
                    if (!row.text2.empty()) {
                        after.Assign(",");
                        after.Append(row.text2);
                    }
                    break;
                // After puts the first text, a comma and the second text all before the operand,
                // so OP gets A,$ before its operand and nothing after it.
                case OperandOperation::After:
                    before.Assign(row.text1);
                    before.Append(',');
                    before.Append(row.text2);
                    break;
                case OperandOperation::Wrapped:
                    before.Assign(row.text1);
                    after.Assign(row.text2);
                    break;
                case OperandOperation::None:
                case OperandOperation::PortMask:
                    break;
            }
            texts[i] = {PaddedText(before.View()), PaddedText(after.View())};
        }
        return texts;
    }();
    return kTexts;
}

void StatementTranslator::RunOperandOperation(const MnemonicRow& row) {
    switch (row.operation) {
        case OperandOperation::None:
            return;
        case OperandOperation::Prefixed:
        case OperandOperation::After:
        case OperandOperation::Wrapped: {
            // The row's offset from MnemonicTable.data() is its index, so row must be an element
            // of MnemonicTable itself and not a copy.
            const OperandTexts& texts = (*operandTexts_)[static_cast<size_t>(&row - MnemonicTable.data())];
            ConvertOperandBetween(texts.before, texts.after);
            return;
        }
        case OperandOperation::PortMask:
            ConvertPortMask();
            return;
    }
}

void StatementTranslator::TranslateMnemonic() {
    // Taken before ReplaceMnemonic changes the line: it is the number of characters of the written
    // mnemonic that are replaced.
    const int MnemonicLength = Ident().Length();
    const MnemonicRow* found = FindMnemonic(Ident());
    if (found == nullptr) {
        // Not in the table: left as written, and said so, since such a line
        // is one a migration has to finish by hand.
        statementKind_ = LineKind::NotTranslated;
        TellWordLeftAsWritten();
        return;
    }
    const MnemonicRow& row = *found;
    const PaddedText& replacement = (*replacements_)[static_cast<size_t>(found - MnemonicTable.data())];
    statementKind_ = LineKind::Instruction;  // directives and data lists say otherwise below
    switch (row.form) {
        case RewriteForm::Rename:
        case RewriteForm::FixedOperand:
        case RewriteForm::LongFixedOperand:
            // The replacement carries the fixed operand, if any.
            ReplaceMnemonic(MnemonicLength, replacement);
            return;
        case RewriteForm::OperandRewrite:
            ReplaceMnemonic(MnemonicLength, replacement);
            RunOperandOperation(row);
            return;
        case RewriteForm::Keep:
            RunOperandOperation(row);  // CALL converts its operand; NOP and STOP have none
            return;
        case RewriteForm::LoadExchange:
            TranslateLoadExchange(row.nec == "LAM");
            return;
        case RewriteForm::Directive:
            statementKind_ = LineKind::Directive;
            ReplaceMnemonic(MnemonicLength, replacement);
            TranslateDirective(*this);
            return;
        case RewriteForm::DataList:
            statementKind_ = LineKind::DataList;
            ReplaceMnemonic(MnemonicLength, replacement);
            writesSourceLine_ = TranslateDataList(*this, output_);
            return;
    }
}

// Example under the default size: LAM HL+ becomes MOVESKIP.4,LEQ0 and passes {HL+} to
// ReplaceOperandBesideAccumulator. LAM DE becomes MOVE.4 with {DE}. LAM with any other operand
// becomes MOVE.4 and passes an empty register name.
void StatementTranslator::TranslateLoadExchange(bool load) {
    // Recorded before ExtractOperand runs, as the operand's position in the line as written.
    int OperandStart = ScanPos();
    ExtractOperand();
    const std::string_view base = load ? "MOVE" : "EX";
    IdentText mnemonic(base);
    mnemonic.Append(sizeSuffix4_.View());
    // Only these five register operands are rewritten; any other operand
    // stays as extracted and is not converted as an expression.
    struct Special {
        std::string_view nec, calm, condition;
    };
    static constexpr Special kSpecials[] = {
        {"DE", "{DE}", ""},        {"HL", "{HL}", ""},         {"DL", "{DL}", ""},
        {"HL+", "{HL+}", ",LEQ0"}, {"HL-", "{HL-}", ",LEQ15"},
    };
    std::string_view registerName;
    for (const Special& special : kSpecials) {
        if (Operand().View() != special.nec) continue;
        registerName = special.calm;
        if (!special.condition.empty()) {
            mnemonic.Assign(base);
            mnemonic.Append("SKIP");
            mnemonic.Append(sizeSuffix4_.View());
            mnemonic.Append(special.condition);
        }
        break;
    }
    // LAM and XAM both have three characters, so shift is how far the operand moves: MOVE.4 gives
    // 3, MOVESKIP.4,LEQ0 gives 12, and EX under "/N" gives -1.
    const int shift = mnemonic.Length() - 3;
    ReplaceMnemonic(3, mnemonic.View());
    OperandStart += shift;
    // registerName stays empty when no special operand matched.
    ReplaceOperandBesideAccumulator(OperandStart, registerName, load);
}

}  // namespace zibrotan
