#include "scanner/line_scanner.h"

namespace zibrotan {

void LineScanner::LoadSourceLine(std::string_view line) {
    // Of a line read as 255 characters the last is dropped: 254 are kept.
    if (line.size() > 254) line = line.substr(0, 254);
    SourceLine.Assign(line);
    SourceLine.Append(kSentinel);
    ScanPos = 1;
    ColumnShift = 0;
    LoadedLength = static_cast<int>(line.size());
}

bool LineScanner::AtBlank() {
    CurChar = SourceLine.At(ScanPos);
    return IsBlank(CurChar);
}

bool LineScanner::AtStatementEnd() {
    CurChar = SourceLine.At(ScanPos);
    return IsStatementEnd(CurChar);
}

bool LineScanner::AtComma() const { return SourceLine.At(ScanPos) == ','; }

void LineScanner::SkipBlanks() {
    while (AtBlank()) ++ScanPos;
}

void LineScanner::ScanIdent() {
    IdentStart = ScanPos;
    const std::string_view line = SourceLine.View();
    size_t end = static_cast<size_t>(ScanPos - 1);
    // The classes hold both cases, so the characters are tested as they stand.
    if (ScanPos >= 1 && end < line.size() && InClass(line[end], kIdentLead)) {
        const size_t start = end;
        do {
            ++end;
        } while (end < line.size() && InClass(line[end], kIdentFollow));
        // The whole identifier is passed over; only its first 32 characters
        // are kept, upper-cased.
        Ident.Assign(line.substr(start, end - start));
        Ident.Transform([](char c) { return UpperCase(c); });
        ScanPos = static_cast<int>(end) + 1;
    } else {
        Ident.Clear();
    }
    CurChar = UpperCase(SourceLine.At(ScanPos));
    IdentEnd = ScanPos;
}

bool LineScanner::AcceptChar(char c) {
    if (SourceLine.At(ScanPos) != c) return false;
    ++ScanPos;
    return true;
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

void LineScanner::CheckStatementEnd() {
    SkipBlanks();
    if (!AtStatementEnd()) ReportError(ErrStatementEndExpected);
}

void LineScanner::ReplaceMnemonic(int count, std::string_view text) {
    EditLine(IdentStart, count, text);
    ScanPos += static_cast<int>(text.size()) - count;
}

void LineScanner::EditLine(int pos, int count, std::string_view text) {
    const int before = SourceLine.Length();
    const int at = pos < 1 ? 0 : (pos > before + 1 ? before : pos - 1);
    const int deleted = count < 0 ? 0 : (count > before - at ? before - at : count);
    const int room = LineText::kCapacity - at;
    const int inserted = text.size() < static_cast<size_t>(room) ? static_cast<int>(text.size()) : room;
    SourceLine.Replace(pos, count, text);
    ColumnShift += inserted - deleted;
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
    console_.Write(ErrorLine.View());
    console_.WriteLineEnd();
    WriteCaretLine(console_, ErrorLine, ScanPos, code);
    console_.WriteLineEnd();
}

void LineScanner::EndProgressLine() {
    if (!ConsoleAtLineStart) console_.WriteLineEnd();
    ConsoleAtLineStart = true;
}

}  // namespace zibrotan
