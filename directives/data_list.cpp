#include "instructions/statement_translator.h"
#include "operands/expression.h"

namespace zibrotan {

namespace {

// A string item: a quote, then not the line's end, then not a quote. A
// single quoted character, three quotes and a quote at the end of the line
// are character constants and so expression items.
bool IsStringItem(const LineText& line, int pos) {
    return line.At(pos) == kQuote && line.At(pos + 1) != kSentinel && line.At(pos + 2) != kQuote;
}

}  // namespace

// DB and DET. Expression items are converted in place; each string item
// splits the statement: the converted items in front of it are written as a
// line of their own, the string as an ".ASCII" line, and the rest goes on in
// the line behind a tab, ".8" and a tab.
void StatementTranslator::TranslateDataList() {
    StopAtBlank = false;
    int SplitPos = ScanPos;
    bool PendingItems = false;
    // The label and anything else in front of the data mnemonic; carried in
    // front of the first string line when the list begins with a string,
    // which would otherwise drop it.
    std::string_view head = SourceLine.Slice(1, IdentStart - 1);
    while (!head.empty() && IsBlank(head.back())) head.remove_suffix(1);
    bool firstItem = true;

    for (;;) {
        if (IsStringItem(SourceLine, ScanPos)) {
            const int textStart = ScanPos + 1;
            ScanPos = SourceLine.SkipUntil<kQuote, kSentinel>(textStart);
            const bool closed = SourceLine.At(ScanPos) == kQuote;

            if (PendingItems) {
                if (SourceLine.At(SplitPos) == ',') --SplitPos;
                output_.PutLine(SourceLine.Slice(1, SplitPos));
            }
            PendingItems = false;

            // The string line, put together whole and written as one line.
            // Its text is written straight out, never cut; each double
            // quote character is doubled.
            const std::string_view text = SourceLine.Slice(textStart, ScanPos - textStart);
            // The head, the text with every character doubled and the
            // comment, each at most a line, and the fixed texts fit.
            char line[4 * LineText::kCapacity + 16];
            char* end = line;
            if (firstItem) {
                detail::CopyBytes(end, head.data(), head.size());
                end += head.size();
            }
            constexpr std::string_view kAscii = "\t.ASCII\t\"";
            detail::CopyBytes(end, kAscii.data(), kAscii.size());
            end += kAscii.size();
            if (text.find(kDoubleQuote) == std::string_view::npos) {
                detail::CopyBytes(end, text.data(), text.size());
                end += text.size();
            } else {
                for (const char c : text) {
                    *end++ = c;
                    if (c == kDoubleQuote) *end++ = kDoubleQuote;
                }
            }
            *end++ = kDoubleQuote;

            // A comment after a final string stays with it.
            int after = ScanPos + 1;
            while (closed && IsBlank(SourceLine.At(after))) ++after;
            if (closed && SourceLine.At(after) == ';') {
                const std::string_view comment = LineWithoutSentinel().substr(static_cast<size_t>(ScanPos));  // after the quote
                detail::CopyBytes(end, comment.data(), comment.size());
                end += comment.size();
            }
            output_.PutLine({line, static_cast<size_t>(end - line)});
            firstItem = false;

            // The line up to the end of the string becomes "\t.8\t", and
            // the comma and the blanks around it after the string go too.
            const int k = closed ? ScanPos : ScanPos - 1;
            if (k < 4) {
                // The line grows and may be cut: the two edits one by one.
                EditLine(1, k, "\t.8\t");
                ScanPos = SplitPos = 5;
                if (!AcceptComma()) {
                    StopAtBlank = true;
                    EmitSourceLine = false;
                    return;
                }
                EditLine(SplitPos, ScanPos - SplitPos, {});
                ScanPos = SplitPos;
                continue;
            }
            // The line does not grow: the comma and its blanks are looked
            // for where they stand, and both edits are made as one.
            ScanPos = k + 1;
            const bool comma = AcceptComma();
            const int skipped = ScanPos - (k + 1);
            SplitPos = 5;
            if (!comma) {
                EditLine(1, k, "\t.8\t");
                ScanPos = SplitPos + skipped;
                StopAtBlank = true;
                EmitSourceLine = false;
                return;
            }
            EditLine(1, k + skipped, "\t.8\t");
            ScanPos = SplitPos;
            continue;
        }

        RewriteExpression();
        SplitPos = ScanPos;
        PendingItems = true;
        firstItem = false;
        if (!AcceptComma()) {
            StopAtBlank = true;
            return;
        }
    }
}

}  // namespace zibrotan
