#include "directives/directives.h"

namespace zibrotan {

// ORG and RES convert their operand; END, CSEG and DSEG pass theirs over
// unchanged; BASE replaces its radix word. The directive word itself has
// already been replaced, and Ident still holds it.
void TranslateDirective(OperandRewriter& line) {
    const std::string_view word = line.Ident().View();
    if (word == "ORG" || word == "RES") {
        line.ConvertOperand();
    } else if (word == "END" || word == "CSEG" || word == "DSEG") {
        line.SkipToStatementEnd();
    } else if (word == "BASE") {
        line.ScanIdent();
        if (line.Ident().Empty()) return;  // no identifier: the line stays as it is
        const int start = line.IdentStart();
        struct Radix {
            std::string_view word, calm;
        };
        static constexpr Radix kRadixes[] = {{"BIN", "10'2"}, {"OCT", "10'8"}, {"DEC", "10'10"}, {"HEX", "10'16"}};
        std::string_view field = line.Ident().View();  // any other word: upper case, 32 characters
        for (const Radix& radix : kRadixes) {
            if (line.Ident().View() == radix.word) field = radix.calm;
        }
        line.ReplaceOperand(start, field);
    }
}

void TranslateSymbolDefinition(OperandRewriter& line) {
    // Compared character by character: cheaper than a call to compare.
    const std::string_view word = line.Ident().View();
    const bool equ = word.size() == 3 && word[0] == 'E' && word[1] == 'Q' && word[2] == 'U';
    line.ReplaceMnemonic(3, equ ? "=" : "==");
    line.SkipBlanks();
    // Blanks belong to the expression, which runs to a comma or the statement end.
    line.SetStopAtBlank(false);
    line.RewriteExpression();
    line.SetStopAtBlank(true);
}

}  // namespace zibrotan
