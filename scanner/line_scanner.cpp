#include "scanner/line_scanner.h"

namespace zibrotan {

void LineScanner::LoadSourceLine(std::string_view line) {
    // Of a line read as 255 characters the last is dropped: 254 are kept.
    if (line.size() > kKeptLength) line = line.substr(0, kKeptLength);
    line_.AssignWithLast(line, kSentinel);
    scanPos_ = 1;
    columnShift_ = 0;
    loadedLength_ = static_cast<int>(line.size());
    ++lineCount_;
    errorPos_ = 0;
}

void LineScanner::SkipToStatementEnd() {
    while (!AtStatementEnd()) {
        if (line_.At(scanPos_) == kQuote) {
            ++scanPos_;
            if (line_.At(scanPos_) == kSentinel) {
                ReportError(ErrQuoteAtLineEnd);
                return;
            }
            ++scanPos_;  // the protected character, whatever it is
            AcceptChar(kQuote);
        } else {
            ++scanPos_;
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
        ++scanPos_;
        SkipBlanks();
    } else {
        ReportError(ErrCommaExpected);
    }
}

int LineScanner::SourceColumn(int pos) const {
    // Past a cut line's end, the last character that is left stands nearest.
    if (pos > line_.Length()) pos = line_.Length();
    int column = pos - columnShift_;
    if (column > loadedLength_ + 1) column = loadedLength_ + 1;
    return column < 1 ? 1 : column;
}

std::string_view LineScanner::LineWithoutSentinel() const {
    std::string_view line = line_.View();
    // Only the sentinel is ever left off; a line whose sentinel an edit has
    // pushed out is written with all of its characters.
    if (!line.empty() && line.back() == kSentinel) line.remove_suffix(1);
    return line;
}

void LineScanner::ReportError(int code) {
    if (errorPos_ != 0) return;  // only the first fault of a line counts
    errorLine_.Assign(LineWithoutSentinel());
    errorPos_ = scanPos_;
    ++errorCount_;
    errorCode_ = code;
    EndProgressLine();
    if (observer_ != nullptr) {
        observer_->FaultFound({lineCount_, SourceColumn(scanPos_), code, scanPos_, errorLine_.View()});
    }
    console_.WriteSource(errorLine_.View());
    console_.WriteLineEnd();
    console_.WriteSourceCaret(errorLine_, scanPos_, code);
    console_.WriteLineEnd();
}

void LineScanner::TellWordLeftAsWritten() {
    if (observer_ == nullptr) return;
    observer_->WordLeftAsWritten(
        {lineCount_, SourceColumn(identStart_), line_.Slice(identStart_, identEnd_ - identStart_)});
}

void ConsoleSink::WriteSourceCaret(const LineText& line, int pos, int code) { WriteCaretLine(*this, line, pos, code); }

void LineScanner::EndProgressLine() {
    if (!console_.AtLineStart()) console_.WriteLineEnd();
}

}  // namespace zibrotan
