#include "operands/operand_rewriter.h"

#include "operands/expression.h"

#include <cstring>

namespace zibrotan {

void OperandRewriter::ScanQuotedOperandEnd() {
    for (;;) {
        const char c = SourceLine.At(ScanPos);
        if (c != kQuote) return;  // a comma, a statement end or a blank that ends it
        operandQuoted_ = true;
        ++ScanPos;
        // A quote before the line's end belongs to the operand; no fault.
        if (SourceLine.At(ScanPos) == kSentinel) return;
        ++ScanPos;
        AcceptChar(kQuote);
        SkipOperandChars();
    }
}

void OperandRewriter::ExtractOperand() {
    const int start = ScanPos;
    ScanOperandEnd();
    CopyOperand(start);
}

void OperandRewriter::CopyQuotedOperand(int start) {
    OperandText.Assign(SourceLine.Slice(start, ScanPos - start));
    // A quote and the two characters after it stay as written.
    int protect = 0;
    OperandText.Transform([&protect](char c) {
        if (protect > 0) {
            --protect;
            return c;
        }
        if (c == kQuote) {
            protect = 2;
            return c;
        }
        return UpperCase(c == '\t' ? ' ' : c);
    });
    DropTrailingBlanks();
}

void OperandRewriter::DropTrailingBlanks() {
    // Protected or not, trailing blanks go.
    int length = OperandText.Length();
    while (length > 0 && OperandText.At(length) == ' ') --length;
    if (length < OperandText.Length()) OperandText.Delete(length + 1, OperandText.Length() - length);
}

void OperandRewriter::ReplaceOperand(int start) {
    EditLine(start, ScanPos - start, OperandText.View());
    ScanPos = start + OperandText.Length();
}

void OperandRewriter::RewriteExpression() {
    const int start = ScanPos;
    ScanOperandEnd();
    if (IsPlainOperand(SourceLine.Slice(start, ScanPos - start))) return;
    CopyOperand(start);
    ConvertExpression(OperandText);
    ReplaceOperand(start);
}

void OperandRewriter::ConvertOperandBetween(const PaddedText& before, const PaddedText& after) {
    const int OperandStart = ScanPos;
    if (!StopAtBlank) {
        ScanOperandEnd();
    } else {
        // ScanOperandEnd, and on the way the classes all the operand's
        // characters share: most operands are plain names and numbers
        // (IsPlainOperand), told at no second look.
        operandQuoted_ = false;
        std::uint16_t common = kPlainOperandClasses;
        ScanPos = SourceLine.SkipWhile(ScanPos, [&common](char c) {
            const std::uint16_t classes = kCharClasses[static_cast<unsigned char>(c)];
            if (!(classes & kOperandChar)) return false;
            common &= classes;
            return true;
        });
        if (SourceLine.At(ScanPos) == kQuote) {
            ScanQuotedOperandEnd();
        } else {
            // A plain operand needs no conversion and stays where it stands,
            // with the fixed texts put in around it. Taken only when nothing
            // is cut, so that the line, ScanPos and ColumnShift end as the
            // full rewrite leaves them.
            const std::string_view operand = SourceLine.Slice(OperandStart, ScanPos - OperandStart);
            if (IsPlainOperand(operand, common) &&
                SourceLine.Length() + before.Size() + after.Size() <= LineText::kCapacity) {
                SurroundInLine(OperandStart, static_cast<int>(operand.size()), before, after);
                ScanPos = OperandStart + before.Size() + static_cast<int>(operand.size()) + after.Size();
                return;
            }
        }
    }
    CopyOperand(OperandStart);
    ConvertExpression(OperandText);
    // The fixed texts come after the conversion, so it never sees them; the
    // field goes into the line in one edit, and OperandText keeps the
    // converted operand alone.
    ColumnShift += SourceLine.ReplaceSurrounded(OperandStart, ScanPos - OperandStart, before, OperandText, after);
    const int field = before.Size() + OperandText.Length() + after.Size();
    ScanPos = OperandStart + (field < LineText::kCapacity ? field : LineText::kCapacity);
}

void OperandRewriter::ConvertOperand() {
    static const PaddedText kNone;
    ConvertOperandBetween(kNone, kNone);
}

void OperandRewriter::ConvertPortMask() {
    const int OperandStart = ScanPos;
    ExtractOperand();
    SavedOperandText = OperandText;
    // A plain operand would come back from the conversion as it is.
    if (!IsPlainOperand(SavedOperandText.View())) ConvertExpression(SavedOperandText);
    ExpectComma();
    ExtractOperand();
    if (!IsPlainOperand(OperandText.View())) ConvertExpression(OperandText);
    OperandText.Append(",$");
    OperandText.Append(SavedOperandText.View());
    // "#" goes in front as the field is put back, in the same edit: what
    // passes the capacity is cut from the end as if it had gone in first.
    static const PaddedText kHash("#");
    static const PaddedText kNone;
    ColumnShift += SourceLine.ReplaceSurrounded(OperandStart, ScanPos - OperandStart, kHash, OperandText, kNone);
    const int field = kHash.Size() + OperandText.Length();
    ScanPos = OperandStart + (field < LineText::kCapacity ? field : LineText::kCapacity);
}

}  // namespace zibrotan
