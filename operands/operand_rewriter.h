// Delimiting one operand of the line, normalising it, converting it and
// putting the CALM operand field back in its place.
#pragma once

#include <string_view>

#include "scanner/line_scanner.h"

namespace zibrotan {

class OperandRewriter : public LineScanner {
public:
    using LineScanner::LineScanner;

    LineText OperandText;
    LineText SavedOperandText;
    // When true a blank ends an operand; when false only a comma or the
    // statement end does.
    bool StopAtBlank = true;

    // From the first character of an operand to the character that ends it:
    // ",", a statement end, or (with StopAtBlank) a blank. A quote protects
    // the one character after it, and a closing quote after that.
    ZIBROTAN_ALWAYS_INLINE void ScanOperandEnd() {
        operandQuoted_ = false;
        // Ordinary characters in one run, blanks among them where they
        // belong to the operand. Operands are mostly a few characters,
        // cheaper to look at one by one than sixteen at a time. Most end
        // there, on no quote.
        SkipOperandChars();
        if (SourceLine.At(ScanPos) == kQuote) ScanQuotedOperandEnd();
    }
    // Copies the operand at ScanPos into OperandText: tabs become spaces and
    // letters upper case, except a quote and the two characters after it;
    // trailing spaces go. ScanPos ends on the character that ended it.
    void ExtractOperand();
    // Replaces the line from start up to ScanPos by OperandText; ScanPos
    // ends just after the inserted text.
    void ReplaceOperand(int start);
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

private:
    bool operandQuoted_ = false;  // whether ScanOperandEnd passed a quote

    // Past the characters that neither end an operand nor are a quote.
    ZIBROTAN_ALWAYS_INLINE void SkipOperandChars() {
        ScanPos = StopAtBlank ? SourceLine.SkipWhile(ScanPos, [](char c) { return InClass(c, kOperandChar); })
                              : SourceLine.SkipWhile(ScanPos, [](char c) { return InClass(c, kOperandChar | kBlank); });
    }

    // The rest of ScanOperandEnd from a quote at ScanPos.
    void ScanQuotedOperandEnd();

    // The second half of ExtractOperand: the operand from start up to
    // ScanPos into OperandText. A mnemonic replaced near the end of a full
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
        if (OperandText.Length() > 16) OperandText.Clear();
        OperandText.AssignUpperCase(SourceLine, start, ScanPos - start);
        if (!StopAtBlank) OperandText.TabsToBlanksTrimmed();
    }
    // CopyOperand of an operand with a quote in it.
    void CopyQuotedOperand(int start);
    void DropTrailingBlanks();  // of OperandText
};

}  // namespace zibrotan
