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
            ScanPos = textStart;
            while (SourceLine.At(ScanPos) != kQuote && SourceLine.At(ScanPos) != kSentinel) ++ScanPos;
            const bool closed = SourceLine.At(ScanPos) == kQuote;

            if (PendingItems) {
                if (SourceLine.At(SplitPos) == ',') --SplitPos;
                output_.Write(SourceLine.Slice(1, SplitPos));
                output_.EndLine();
            }
            PendingItems = false;

            // The string line. Its text is written straight out, never cut;
            // each double quote character is doubled.
            if (firstItem) output_.Write(head);
            output_.Write("\t.ASCII\t\"");
            std::string_view text = SourceLine.Slice(textStart, ScanPos - textStart);
            for (size_t quote = text.find(kDoubleQuote); quote != std::string_view::npos;
                 quote = text.find(kDoubleQuote, 1)) {
                output_.Write(text.substr(0, quote + 1));
                text.remove_prefix(quote);  // the double quote goes out once more with the next piece
            }
            output_.Write(text);
            output_.Write("\"");

            // A comment after a final string stays with it.
            int after = ScanPos + 1;
            while (closed && IsBlank(SourceLine.At(after))) ++after;
            if (closed && SourceLine.At(after) == ';') {
                output_.Write(LineWithoutSentinel().substr(static_cast<size_t>(ScanPos)));  // after the quote
            }
            output_.EndLine();
            firstItem = false;

            const int k = closed ? ScanPos : ScanPos - 1;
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
