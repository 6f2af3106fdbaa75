// Delimiting one operand of the line, normalising it, converting it and
// putting the CALM operand field back in its place.
#pragma once

#include <string_view>

#include "scanner/line_scanner.h"

namespace zibrotan {

class OperandRewriter : public LineScanner {
public:
    using LineScanner::LineScanner;

    // When true (as it stands between statements) a blank ends an operand;
    // when false only a comma or the statement end does.
    void SetStopAtBlank(bool stop) { stopAtBlank_ = stop; }
    // The operand ExtractOperand copied last, or the one a conversion left.
    const LineText& Operand() const { return operandText_; }

    // Copies the operand at ScanPos into Operand: tabs become spaces and
    // letters upper case, except a quote and the two characters after it;
    // trailing spaces go. ScanPos ends on the character that ended it.
    void ExtractOperand();
    // Replaces the line from start up to ScanPos by field; ScanPos ends just
    // after the inserted text.
    ZIBROTAN_ALWAYS_INLINE void ReplaceOperand(int start, std::string_view field) {
        EditLine(start, ScanPos() - start, field);
        MoveTo(start + static_cast<int>(field.size()));
    }
    // ExtractOperand, ConvertExpression and ReplaceOperand: the operand at
    // ScanPos converted where it stands. A plain operand (IsPlainOperand)
    // would come back as it is, and stays.
    void RewriteExpression();

    // The operand forms; each enters on the first character of the operand
    // field and leaves ScanPos just after the text it put back.
    void ConvertOperand();  // X
    // before X after: the operand converted, with before put in front of it
    // and after behind it. The table's forms prefix X[,second], first,prefix X
    // and prefix X suffix, with their texts composed in advance.
    void ConvertOperandBetween(const PaddedText& before, const PaddedText& after);
    void ConvertPortMask();  // port,mask -> #mask,$port
    // The operand extracted last put back from start, or registerName in its
    // place when one is given, with the accumulator beside it: "X,A" for a
    // load, "A,X" for an exchange. Not converted as an expression.
    void ReplaceOperandBesideAccumulator(int start, std::string_view registerName, bool load);

private:
    LineText operandText_;
    LineText savedOperandText_;  // the port of a port,mask operand
    bool stopAtBlank_ = true;
    bool operandQuoted_ = false;  // whether ScanOperandEnd passed a quote

    // From the first character of an operand to the character that ends it:
    // ",", a statement end, or (with stopAtBlank_) a blank. A quote protects
    // the one character after it, and a closing quote after that.
    ZIBROTAN_ALWAYS_INLINE void ScanOperandEnd() {
        operandQuoted_ = false;
        // Ordinary characters in one run, blanks among them where they
        // belong to the operand. Operands are mostly a few characters,
        // cheaper to look at one by one than sixteen at a time. Most end
        // there, on no quote.
        SkipOperandChars();
        if (Line().At(ScanPos()) == kQuote) ScanQuotedOperandEnd();
    }

    // Past the characters that neither end an operand nor are a quote.
    ZIBROTAN_ALWAYS_INLINE void SkipOperandChars() {
        if (stopAtBlank_) {
            SkipWhile([](char c) { return InClass(c, kOperandChar); });
        } else {
            SkipWhile([](char c) { return InClass(c, kOperandChar | kBlank); });
        }
    }

    // The rest of ScanOperandEnd from a quote at ScanPos.
    void ScanQuotedOperandEnd();

    // The second half of ExtractOperand: the operand from start up to
    // ScanPos into operandText_. A mnemonic replaced near the end of a full
    // line can leave ScanPos beyond the cut line; the operand there is empty.
    ZIBROTAN_ALWAYS_INLINE void CopyOperand(int start) {
        if (operandQuoted_) {
            CopyQuotedOperand(start);
            return;
        }
        // No quote: upper case, and where blanks belong to the operand, tabs
        // made blanks and the trailing ones gone. A text of up to 32
        // characters is cleared at one stroke, cheaper than the copy
        // clearing what it leaves of it.
        if (operandText_.Length() > 16) operandText_.Clear();
        operandText_.AssignUpperCase(Line(), start, ScanPos() - start);
        if (!stopAtBlank_) operandText_.TabsToBlanksTrimmed();
    }
    // CopyOperand of an operand with a quote in it.
    void CopyQuotedOperand(int start);
    void DropTrailingBlanks();  // of operandText_
};

}  // namespace zibrotan
