// The line model: one line buffer edited in place, one cursor into it, the
// scanning primitives every translation step uses, and the error state of
// the current line.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/observer.h"
#include "core/sinks.h"
#include "scanner/char_classes.h"
#include "scanner/faults.h"
#include "scanner/short_string.h"

namespace zibrotan {

class LineScanner {
public:
    explicit LineScanner(ConsoleSink& console) : console_(console) {}

    // Line model. SourceLine holds the line and, as its last character, the
    // sentinel; an edit that outgrows the buffer may push the sentinel out,
    // and then every position after the last character still reads as it.
    LineText SourceLine;
    int ScanPos = 1;
    // The source column of a character at or after the last edit is its
    // position minus ColumnShift: every edit of the line happens before the
    // cursor and moves what follows by a known amount.
    int ColumnShift = 0;
    int LoadedLength = 0;  // characters of the line as loaded, without the sentinel
    char CurChar = kSentinel;
    IdentText Ident;
    int IdentStart = 1;
    int IdentEnd = 1;

    // Error state: the first fault of the current line, and the run's count
    // of faulty lines.
    int ErrorPos = 0;
    int ErrorCode = 0;
    LineText ErrorLine;
    std::uint64_t ErrorCount = 0;
    // Lines read so far; the current line's number while it is translated.
    std::uint64_t LineCount = 0;

    // Hears of faults and words left as written; none by default.
    TranslationObserver* Observer = nullptr;

    // Of a line, this many characters are kept; the rest is dropped.
    static constexpr int kKeptLength = 254;

    // Stores at most kKeptLength characters of the line, then the sentinel;
    // ScanPos 1.
    void LoadSourceLine(std::string_view line);

    // Cursor primitives. Each leaves ScanPos on the first character it did
    // not consume.
    bool AtStatementEnd() {  // CurChar := char at ScanPos; sentinel or ";"?
        CurChar = SourceLine.At(ScanPos);
        return IsStatementEnd(CurChar);
    }
    bool AtComma() const { return SourceLine.At(ScanPos) == ','; }  // char at ScanPos is ","?
    void SkipBlanks() {  // past blanks and tabs; CurChar := the char it stopped on
        ScanPos = SourceLine.SkipWhile(ScanPos, IsBlank, CurChar);
    }
    ZIBROTAN_ALWAYS_INLINE void ScanIdent() {  // identifier at ScanPos into Ident (upper case, 32 kept)
        IdentStart = ScanPos;
        char stop;
        // The whole identifier is passed over; only its first 32 characters
        // are kept, upper-cased.
        const int end = SourceLine.TakeIdentifier(ScanPos, Ident, stop);
        ScanPos = end;
        IdentEnd = end;
        CurChar = UpperCase(stop);
    }
    bool AcceptChar(char c) {  // steps over c if it stands at ScanPos (exact match)
        if (SourceLine.At(ScanPos) != c) return false;
        ++ScanPos;
        return true;
    }
    void SkipToStatementEnd();  // to ";" or the sentinel; a quote protects one character
    bool AcceptComma();         // blanks, optional ",", blanks
    void ExpectComma();         // blanks, required "," (fault 42 if absent), blanks
    void CheckStatementEnd() {  // blanks, then fault 46 unless at the statement end
        SkipBlanks();
        if (!IsStatementEnd(CurChar)) ReportError(ErrStatementEndExpected);
    }

    // Replaces count characters at IdentStart by text; ScanPos moves with
    // the change in length. The edit of EditLine, made inline: nearly every
    // mnemonic line makes it.
    ZIBROTAN_ALWAYS_INLINE void ReplaceMnemonic(int count, std::string_view text) {
        ColumnShift += SourceLine.Replace(IdentStart, count, text);
        ScanPos += static_cast<int>(text.size()) - count;
    }
    ZIBROTAN_ALWAYS_INLINE void ReplaceMnemonic(int count, const PaddedText& text) {
        ColumnShift += SourceLine.Replace(IdentStart, count, text);
        ScanPos += text.Size() - count;
    }
    // Every edit of SourceLine goes through here (or ReplaceMnemonic), so that
    // ColumnShift follows it: count characters at pos are replaced by text.
    void EditLine(int pos, int count, std::string_view text) { ColumnShift += SourceLine.Replace(pos, count, text); }
    // Two edits of EditLine in one: before put in at pos and after behind the
    // count characters from pos, which stay.
    void SurroundInLine(int pos, int count, const PaddedText& before, const PaddedText& after) {
        ColumnShift += SourceLine.Surround(pos, count, before, after);
    }
    // The 1-based column in the line as read of the character at pos; where
    // an edit has cut the line, of the nearest character that still exists.
    int SourceColumn(int pos) const;

    // Records the first fault of the line at ScanPos and shows it.
    void ReportError(int code);
    // Ends the line of progress stars, if one is open on the console.
    void EndProgressLine();

    // The line as it is written out: every character, without the sentinel.
    std::string_view LineWithoutSentinel() const;

protected:
    ConsoleSink& console_;
};

// Numbers are written in decimal without padding.
template <typename Sink>
void WriteDecimal(Sink& sink, std::uint64_t value) {
    char digits[20];
    int n = 0;
    do {
        digits[sizeof digits - 1 - n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    sink.Write({digits + sizeof digits - n, static_cast<size_t>(n)});
}

// Writes a caret line without its line end: for each position before pos the
// character of text when it is a blank or a tab, else a space (also past the
// end of text), so the caret lines up whatever the tab width; then "^ " and
// the code.
template <typename Sink>
void WriteCaretLine(Sink& sink, const LineText& text, int pos, int code) {
    char chunk[64];
    int used = 0;
    for (int i = 1; i < pos; ++i) {
        const char c = text.At(i);
        chunk[used++] = IsBlank(c) ? c : ' ';
        if (used == static_cast<int>(sizeof chunk)) {
            sink.Write({chunk, sizeof chunk});
            used = 0;
        }
    }
    sink.Write({chunk, static_cast<size_t>(used)});
    sink.Write("^ ");
    WriteDecimal(sink, static_cast<std::uint64_t>(code));
}

}  // namespace zibrotan
