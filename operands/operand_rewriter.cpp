#include "operands/operand_rewriter.h"

#include "operands/expression.h"

#include <cstring>

namespace zibrotan {

namespace {

// first, "," and second one after the other in out; empty when they do
// not fit there (never with the table's texts).
template <size_t Size>
std::string_view JoinWithComma(std::string_view first, std::string_view second, char (&out)[Size]) {
    if (first.size() >= Size || second.size() >= Size - first.size()) return {};
    detail::CopyBytes(out, first.data(), first.size());
    out[first.size()] = ',';
    detail::CopyBytes(out + first.size() + 1, second.data(), second.size());
    return {out, first.size() + 1 + second.size()};
}

// The same for texts of any length, in a line buffer.
std::string_view JoinWithComma(std::string_view first, std::string_view second, LineText& out) {
    out.Assign(first);
    out.Append(',');
    out.Append(second);
    return out.View();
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
    CopyOperand(start);
}

void OperandRewriter::CopyOperand(int start) {
    // A mnemonic replaced near the end of a full line can leave ScanPos
    // beyond the cut line; the operand there is empty.
    if (!operandQuoted_) {
        // No quote: upper case, and where blanks belong to the operand, tabs
        // made blanks and the trailing ones gone.
        OperandText.AssignUpperCase(SourceLine, start, ScanPos - start);
        if (!StopAtBlank) {
            OperandText.Transform([](char c) { return c == '\t' ? ' ' : c; });
            DropTrailingBlanks();
        }
        return;
    }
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

void OperandRewriter::RewriteOperand(std::string_view before, std::string_view after) {
    const int OperandStart = ScanPos;
    ScanOperandEnd();
    if (StopAtBlank) {
        // Most operands are plain names and numbers: they need no conversion
        // and stay where they stand, with the fixed texts put in around them.
        // Taken only when nothing is cut, so that the line, ScanPos and
        // ColumnShift end as the full rewrite leaves them.
        const std::string_view operand = SourceLine.Slice(OperandStart, ScanPos - OperandStart);
        if (IsPlainOperand(operand) &&
            SourceLine.Length() + before.size() + after.size() <= static_cast<size_t>(LineText::kCapacity)) {
            SurroundInLine(OperandStart, static_cast<int>(operand.size()), before, after);
            ScanPos = OperandStart + static_cast<int>(before.size() + operand.size() + after.size());
            return;
        }
    }
    CopyOperand(OperandStart);
    ConvertExpression(OperandText);
    // The fixed texts come after the conversion, so it never sees them.
    OperandText.Append(after);
    OperandText.Insert(1, before);
    ReplaceOperand(OperandStart);
}

void OperandRewriter::ConvertOperand() { RewriteOperand({}, {}); }

void OperandRewriter::ConvertOperandPrefixed(std::string_view prefix, std::string_view second) {
    if (second.empty()) {
        RewriteOperand(prefix, {});
        return;
    }
    char joined[32];
    const std::string_view after = JoinWithComma({}, second, joined);
    if (!after.empty()) {
        RewriteOperand(prefix, after);
        return;
    }
    LineText spill;
    RewriteOperand(prefix, JoinWithComma({}, second, spill));
}

void OperandRewriter::ConvertOperandAfter(std::string_view first, std::string_view prefix) {
    char joined[32];
    const std::string_view before = JoinWithComma(first, prefix, joined);
    if (!before.empty()) {
        RewriteOperand(before, {});
        return;
    }
    LineText spill;
    RewriteOperand(JoinWithComma(first, prefix, spill), {});
}

void OperandRewriter::ConvertOperandWrapped(std::string_view prefix, std::string_view suffix) {
    RewriteOperand(prefix, suffix);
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
