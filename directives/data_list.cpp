#include "directives/directives.h"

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
bool TranslateDataList(OperandRewriter& line, OutputSink& output) {
    line.SetStopAtBlank(false);
    int SplitPos = line.ScanPos();
    bool PendingItems = false;
    // The label and anything else in front of the data mnemonic; carried in
    // front of the first string line when the list begins with a string,
    // which would otherwise drop it.
    std::string_view head = line.Line().Slice(1, line.IdentStart() - 1);
    while (!head.empty() && IsBlank(head.back())) head.remove_suffix(1);
    bool firstItem = true;

    for (;;) {
        if (IsStringItem(line.Line(), line.ScanPos())) {
            const int textStart = line.ScanPos() + 1;
            line.MoveTo(textStart);
            line.SkipWhile([](char c) { return c != kQuote && c != kSentinel; });
            const int textEnd = line.ScanPos();
            const bool closed = line.Line().At(textEnd) == kQuote;

            if (PendingItems) {
                if (line.Line().At(SplitPos) == ',') --SplitPos;
                output.PutLine(line.Line().Slice(1, SplitPos));
            }
            PendingItems = false;

            // The string line. Its text is written straight out, never cut;
            // each double quote character is doubled.
            if (firstItem) output.Write(head);
            output.Write("\t.ASCII\t\"");
            std::string_view text = line.Line().Slice(textStart, textEnd - textStart);
            for (size_t quote = text.find(kDoubleQuote); quote != std::string_view::npos;
                 quote = text.find(kDoubleQuote)) {
                output.Write(text.substr(0, quote + 1));
                output.Write("\"");
                text.remove_prefix(quote + 1);
            }
            output.Write(text);
            output.Write("\"");

            // A comment after a final string stays with it.
            int after = textEnd + 1;
            while (closed && IsBlank(line.Line().At(after))) ++after;
            if (closed && line.Line().At(after) == ';') {
                output.Write(line.LineWithoutSentinel().substr(static_cast<size_t>(textEnd)));  // after the quote
            }
            output.EndLine();
            firstItem = false;

            // The line up to the end of the string becomes "\t.8\t", and
            // the comma and the blanks around it after the string go too.
            // At least four characters stand before the string (the data
            // word, or the "\t.8\t" an earlier string left), so the line
            // never grows: the comma and its blanks are looked for where
            // they stand, and both edits are made as one.
            const int k = closed ? textEnd : textEnd - 1;
            line.MoveTo(k + 1);
            const bool comma = line.AcceptComma();
            const int skipped = line.ScanPos() - (k + 1);
            SplitPos = 5;
            if (!comma) {
                line.EditLine(1, k, "\t.8\t");
                line.MoveTo(SplitPos + skipped);
                line.SetStopAtBlank(true);
                return false;
            }
            line.EditLine(1, k + skipped, "\t.8\t");
            line.MoveTo(SplitPos);
            continue;
        }

        line.RewriteExpression();
        SplitPos = line.ScanPos();
        PendingItems = true;
        firstItem = false;
        if (!line.AcceptComma()) {
            line.SetStopAtBlank(true);
            return true;
        }
    }
}

}  // namespace zibrotan
