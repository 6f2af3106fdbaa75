#include "operands/operand_rewriter.h"

#include <cstring>

#include "operands/expression.h"

namespace zibrotan {

void OperandRewriter::ScanQuotedOperandEnd() {
    for (;;) {
        const char c = Line().At(ScanPos());
        if (c != kQuote) return;  // a comma, a statement end or a blank that ends it
        operandQuoted_ = true;
        Advance();
        // A quote before the line's end belongs to the operand; no fault.
        if (Line().At(ScanPos()) == kSentinel) return;
        Advance();
        AcceptChar(kQuote);
        SkipOperandChars();
    }
}

void OperandRewriter::ExtractOperand() {
    const int start = ScanPos();
    ScanOperandEnd();
    CopyOperand(start);
}

void OperandRewriter::CopyQuotedOperand(int start) {
    operandText_.Assign(Line().Slice(start, ScanPos() - start));
    // A quote and the two characters after it stay as written.
    int protect = 0;
    operandText_.Transform([&protect](char c) {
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
    int length = operandText_.Length();
    while (length > 0 && operandText_.At(length) == ' ') --length;
    if (length < operandText_.Length()) operandText_.Delete(length + 1, operandText_.Length() - length);
}

void OperandRewriter::RewriteExpression() {
    const int start = ScanPos();
    ScanOperandEnd();
    if (IsPlainOperand(Line().Slice(start, ScanPos() - start))) return;
    CopyOperand(start);
    ConvertExpression(operandText_);
    ReplaceOperand(start, operandText_.View());
}

void OperandRewriter::ConvertOperandBetween(const PaddedText& before, const PaddedText& after) {
    const int OperandStart = ScanPos();
    if (!stopAtBlank_) {
        ScanOperandEnd();
    } else {
        // ScanOperandEnd, and on the way the classes all the operand's
        // characters share: most operands are plain names and numbers
        // (IsPlainOperand), told at no second look.
        operandQuoted_ = false;
        std::uint16_t common = kPlainOperandClasses;
        SkipWhile([&common](char c) {
            const std::uint16_t classes = kCharClasses[static_cast<unsigned char>(c)];
            if (!(classes & kOperandChar)) return false;
            common &= classes;
            return true;
        });
        if (Line().At(ScanPos()) == kQuote) {
            ScanQuotedOperandEnd();
        } else {
            // A plain operand needs no conversion and stays where it stands,
            // with the fixed texts put in around it. Taken only when nothing
            // is cut, so that the line, the cursor and the source columns end
            // as the full rewrite leaves them.
            const std::string_view operand = Line().Slice(OperandStart, ScanPos() - OperandStart);
            if (IsPlainOperand(operand, common) &&
                Line().Length() + before.Size() + after.Size() <= LineText::kCapacity) {
                SurroundInLine(OperandStart, static_cast<int>(operand.size()), before, after);
                MoveTo(OperandStart + before.Size() + static_cast<int>(operand.size()) + after.Size());
                return;
            }
        }
    }
    CopyOperand(OperandStart);
    ConvertExpression(operandText_);
    // The fixed texts come after the conversion, so it never sees them; the
    // field goes into the line in one edit, and operandText_ keeps the
    // converted operand alone.
    ReplaceSurroundedInLine(OperandStart, ScanPos() - OperandStart, before, operandText_, after);
    const int field = before.Size() + operandText_.Length() + after.Size();
    MoveTo(OperandStart + (field < LineText::kCapacity ? field : LineText::kCapacity));
}

void OperandRewriter::ConvertOperand() {
    static const PaddedText kNone;
    ConvertOperandBetween(kNone, kNone);
}

void OperandRewriter::ConvertPortMask() {
    const int OperandStart = ScanPos();
    ExtractOperand();
    savedOperandText_ = operandText_;
    // A plain operand would come back from the conversion as it is.
    if (!IsPlainOperand(savedOperandText_.View())) ConvertExpression(savedOperandText_);
    ExpectComma();
    ExtractOperand();
    if (!IsPlainOperand(operandText_.View())) ConvertExpression(operandText_);
    operandText_.Append(",$");
    operandText_.Append(savedOperandText_.View());
    // "#" goes in front as the field is put back, in the same edit: what
    // passes the capacity is cut from the end as if it had gone in first.
    static const PaddedText kHash("#");
    static const PaddedText kNone;
    ReplaceSurroundedInLine(OperandStart, ScanPos() - OperandStart, kHash, operandText_, kNone);
    const int field = kHash.Size() + operandText_.Length();
    MoveTo(OperandStart + (field < LineText::kCapacity ? field : LineText::kCapacity));
}

void OperandRewriter::ReplaceOperandBesideAccumulator(int start, std::string_view registerName, bool load) {
    if (!registerName.empty()) operandText_.Assign(registerName);
    if (load) {
        operandText_.Append(",A");
    } else {
        operandText_.Insert(1, "A,");
    }
    ReplaceOperand(start, operandText_.View());
}

}  // namespace zibrotan
