#include "operands/operand_rewriter.h"

#include "operands/expression.h"

namespace zibrotan {

void OperandRewriter::ScanOperandEnd() {
    for (;;) {
        const char c = SourceLine.At(ScanPos);
        if (c == ',' || IsStatementEnd(c)) return;
        if (c == kQuote) {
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
