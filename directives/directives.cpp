#include "instructions/statement_translator.h"
#include "operands/expression.h"

namespace zibrotan {

// ORG and RES convert their operand; END, CSEG and DSEG pass theirs over
// unchanged; BASE replaces its radix word. The directive word itself has
// already been replaced, and Ident still holds it.
void StatementTranslator::TranslateDirective() {
    const std::string_view word = Ident.View();
    if (word == "ORG" || word == "RES") {
        ConvertOperand();
    } else if (word == "END" || word == "CSEG" || word == "DSEG") {
        SkipToStatementEnd();
    } else if (word == "BASE") {
        ScanIdent();
        if (Ident.Empty()) return;  // no identifier: the line stays as it is
        const int start = IdentStart;
        struct Radix {
            std::string_view word, calm;
        };
        static constexpr Radix kRadixes[] = {{"BIN", "10'2"}, {"OCT", "10'8"}, {"DEC", "10'10"}, {"HEX", "10'16"}};
        OperandText.Assign(Ident.View());  // any other word: upper case, 32 characters
        for (const Radix& radix : kRadixes) {
            if (Ident.View() == radix.word) OperandText.Assign(radix.calm);
        }
        EditLine(start, ScanPos - start, OperandText.View());
        ScanPos = start + OperandText.Length();
    }
}

// name EQU expression -> name = expression; name SET expression -> name == expression.
void StatementTranslator::TranslateSymbolDefinition() {
    StatementKind = LineKind::SymbolDefinition;
    // Compared character by character: cheaper than a call to compare.
    const std::string_view word = Ident.View();
    const bool equ = word.size() == 3 && word[0] == 'E' && word[1] == 'Q' && word[2] == 'U';
    ReplaceMnemonic(3, equ ? "=" : "==");
    SkipBlanks();
    // Blanks belong to the expression, which runs to a comma or the statement end.
    StopAtBlank = false;
    RewriteExpression();
    StopAtBlank = true;
    Ident.Clear();
}

}  // namespace zibrotan
