#include "scanner/line_scanner.h"

namespace zibrotan {

void LineScanner::LoadSourceLine(std::string_view line) {
    // Of a line read as 255 characters the last is dropped: 254 are kept.
    if (line.size() > kKeptLength) line = line.substr(0, kKeptLength);
    SourceLine.AssignWithLast(line, kSentinel);
    ScanPos = 1;
    ColumnShift = 0;
    LoadedLength = static_cast<int>(line.size());
}

void LineScanner::SkipToStatementEnd() {
    while (!AtStatementEnd()) {
        if (SourceLine.At(ScanPos) == kQuote) {
            ++ScanPos;
            if (SourceLine.At(ScanPos) == kSentinel) {
                ReportError(ErrQuoteAtLineEnd);
                return;
            }
            ++ScanPos;  // the protected character, whatever it is
            AcceptChar(kQuote);
        } else {
            ++ScanPos;
        }
    }
}

bool LineScanner::AcceptComma() {
    SkipBlanks();
    const bool found = AcceptChar(',');
    SkipBlanks();
    return found;
}

void LineScanner::ExpectComma() {
    SkipBlanks();
    if (AtComma()) {
        ++ScanPos;
        SkipBlanks();
    } else {
        ReportError(ErrCommaExpected);
    }
}

int LineScanner::SourceColumn(int pos) const {
    // Past a cut line's end, the last character that is left stands nearest.
    if (pos > SourceLine.Length()) pos = SourceLine.Length();
    int column = pos - ColumnShift;
    if (column > LoadedLength + 1) column = LoadedLength + 1;
    return column < 1 ? 1 : column;
}

std::string_view LineScanner::LineWithoutSentinel() const {
    std::string_view line = SourceLine.View();
    // Only the sentinel is ever left off; a line whose sentinel an edit has
    // pushed out is written with all of its characters.
    if (!line.empty() && line.back() == kSentinel) line.remove_suffix(1);
    return line;
}

void LineScanner::ReportError(int code) {
    if (ErrorPos != 0) return;  // only the first fault of a line counts
    ErrorLine.Assign(LineWithoutSentinel());
    ErrorPos = ScanPos;
    ++ErrorCount;
    ErrorCode = code;
    EndProgressLine();
    if (Observer != nullptr) {
        Observer->FaultFound({LineCount, SourceColumn(ScanPos), code, ScanPos, ErrorLine.View()});
    }
    console_.WriteSource(ErrorLine.View());
    console_.WriteLineEnd();
    console_.WriteSourceCaret(ErrorLine, ScanPos, code);
    console_.WriteLineEnd();
}

void ConsoleSink::WriteSourceCaret(const LineText& line, int pos, int code) { WriteCaretLine(*this, line, pos, code); }

void LineScanner::EndProgressLine() {
    if (!console_.AtLineStart()) console_.WriteLineEnd();
}

}  // namespace zibrotan
