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
            ScanPos = SourceLine.SkipWhile(textStart, [](char c) { return c != kQuote && c != kSentinel; });
            const bool closed = SourceLine.At(ScanPos) == kQuote;

            if (PendingItems) {
                if (SourceLine.At(SplitPos) == ',') --SplitPos;
                output_.PutLine(SourceLine.Slice(1, SplitPos));
            }
            PendingItems = false;

            // The string line. Its text is written straight out, never cut;
            // each double quote character is doubled.
            if (firstItem) output_.Write(head);
            output_.Write("\t.ASCII\t\"");
            std::string_view text = SourceLine.Slice(textStart, ScanPos - textStart);
            for (size_t quote = text.find(kDoubleQuote); quote != std::string_view::npos;
                 quote = text.find(kDoubleQuote)) {
                output_.Write(text.substr(0, quote + 1));
                output_.Write("\"");
                text.remove_prefix(quote + 1);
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

            // The line up to the end of the string becomes "\t.8\t", and
            // the comma and the blanks around it after the string go too.
            // At least four characters stand before the string (the data
            // word, or the "\t.8\t" an earlier string left), so the line
            // never grows: the comma and its blanks are looked for where
            // they stand, and both edits are made as one.
            const int k = closed ? ScanPos : ScanPos - 1;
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
