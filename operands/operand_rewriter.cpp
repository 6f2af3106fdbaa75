#include "operands/operand_rewriter.h"

#include "operands/expression.h"

#include <cstring>

namespace zibrotan {

namespace {

// The pieces one after the other in out; their length, or -1 when they do not fit.
template <size_t Size>
int JoinPieces(std::initializer_list<std::string_view> pieces, char (&out)[Size]) {
    size_t length = 0;
    for (std::string_view piece : pieces) {
        if (piece.size() > Size - length) return -1;
        std::memcpy(out + length, piece.data(), piece.size());
        length += piece.size();
    }
    return static_cast<int>(length);
}

}  // namespace

void OperandRewriter::ScanOperandEnd() {
    operandQuoted_ = false;
    for (;;) {
        // Ordinary characters in one run; the loop below sees only the rest.
        ScanPos = SourceLine.SkipWhile(ScanPos, [](char c) { return InClass(c, kOperandChar); });
        const char c = SourceLine.At(ScanPos);
        if (c == ',' || IsStatementEnd(c)) return;
        if (c == kQuote) {
            operandQuoted_ = true;
            ++ScanPos;
            // A quote before the line's end belongs to the operand; no fault.
            if (SourceLine.At(ScanPos) == kSentinel) return;
            ++ScanPos;
            AcceptChar(kQuote);
            continue;
        }
        if (StopAtBlank && IsBlank(c)) return;
        ++ScanPos;
    }
}

void OperandRewriter::ExtractOperand() {
    const int start = ScanPos;
    ScanOperandEnd();
    // A mnemonic replaced near the end of a full line can leave ScanPos
    // beyond the cut line; the operand there is empty.
    if (StopAtBlank && !operandQuoted_) {
        // No quote, and no blank or tab: upper case is all there is to do.
        OperandText.AssignUpperCase(SourceLine, start, ScanPos - start);
        return;
    }
    OperandText.Assign(SourceLine.Slice(start, ScanPos - start));
    const int n = OperandText.Length();
    for (int i = 1; i <= n;) {
        const char c = OperandText.At(i);
        if (c == kQuote) {
            i += 3;  // the quote and the two characters it protects stay as written
            continue;
        }
        OperandText.Set(i, UpperCase(c == '\t' ? ' ' : c));
        ++i;
    }
    while (!OperandText.Empty() && OperandText.At(OperandText.Length()) == ' ') {
        OperandText.Delete(OperandText.Length(), 1);
    }
}

void OperandRewriter::ReplaceOperand(int start) {
    EditLine(start, ScanPos - start, OperandText.View());
    ScanPos = start + OperandText.Length();
}

void OperandRewriter::RewriteOperand(std::initializer_list<std::string_view> before,
                                     std::initializer_list<std::string_view> after) {
    const int OperandStart = ScanPos;
    if (StopAtBlank) {
        // Most operands are plain names and numbers: they stay where they
        // stand, and only the fixed texts are put in around them. Taken only
        // when nothing is cut, so that the line, ScanPos and ColumnShift end
        // as the full rewrite leaves them.
        ScanOperandEnd();
        const int OperandEnd = ScanPos;
        if (IsPlainOperand(SourceLine.Slice(OperandStart, OperandEnd - OperandStart))) {
            char front[64];
            char back[64];
            const int frontLength = JoinPieces(before, front);
            const int backLength = JoinPieces(after, back);
            if (frontLength >= 0 && backLength >= 0 &&
                SourceLine.Length() + frontLength + backLength <= LineText::kCapacity) {
                EditLine(OperandEnd, 0, {back, static_cast<size_t>(backLength)});
                EditLine(OperandStart, 0, {front, static_cast<size_t>(frontLength)});
                ScanPos = OperandEnd + frontLength + backLength;
                return;
            }
        }
        ScanPos = OperandStart;
    }
    ExtractOperand();
    ConvertExpression(OperandText);
    // The fixed texts come after the conversion, so it never sees them.
    for (std::string_view piece : after) OperandText.Append(piece);
    int at = 1;
    for (std::string_view piece : before) {
        OperandText.Insert(at, piece);
        at += static_cast<int>(piece.size());
    }
    ReplaceOperand(OperandStart);
}

void OperandRewriter::ConvertOperand() { RewriteOperand({}, {}); }

void OperandRewriter::ConvertOperandPrefixed(std::string_view prefix, std::string_view second) {
    if (second.empty()) {
        RewriteOperand({prefix}, {});
    } else {
        RewriteOperand({prefix}, {",", second});
    }
}

void OperandRewriter::ConvertOperandAfter(std::string_view first, std::string_view prefix) {
    RewriteOperand({first, ",", prefix}, {});
}

void OperandRewriter::ConvertOperandWrapped(std::string_view prefix, std::string_view suffix) {
    RewriteOperand({prefix}, {suffix});
}

void OperandRewriter::ConvertPortMask() {
    const int OperandStart = ScanPos;
    ExtractOperand();
    SavedOperandText = OperandText;
    ConvertExpression(SavedOperandText);
    ExpectComma();
    ExtractOperand();
    ConvertExpression(OperandText);
    OperandText.Insert(1, "#");
    OperandText.Append(",$");
    OperandText.Append(SavedOperandText.View());
    ReplaceOperand(OperandStart);
}

}  // namespace zibrotan
