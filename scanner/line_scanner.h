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

    // Of a line, this many characters are kept; the rest is dropped.
    static constexpr int kKeptLength = 254;

    // Starts the next line: stores at most kKeptLength characters of it, then
    // the sentinel, puts the cursor on position 1, counts the line and clears
    // the line's fault.
    void LoadSourceLine(std::string_view line);

    // The line as edited so far. It holds, as its last character, the
    // sentinel; an edit that outgrows the buffer may push the sentinel out,
    // and then every position after the last character still reads as it.
    const LineText& Line() const { return line_; }
    int ScanPos() const { return scanPos_; }
    char CurChar() const { return curChar_; }  // as the last primitive that sets it left it
    // The identifier ScanIdent read last (upper case, 32 kept) and where it
    // stands in the line.
    const IdentText& Ident() const { return ident_; }
    int IdentStart() const { return identStart_; }
    int IdentEnd() const { return identEnd_; }

    // The first fault of the current line (ErrorPos 0: none yet), the run's
    // count of faulty lines, and the count of lines read so far, which is the
    // current line's number while it is translated.
    int ErrorPos() const { return errorPos_; }
    int ErrorCode() const { return errorCode_; }
    const LineText& ErrorLine() const { return errorLine_; }
    std::uint64_t ErrorCount() const { return errorCount_; }
    std::uint64_t LineCount() const { return lineCount_; }

    // Hears of faults and words left as written; none by default.
    void SetObserver(TranslationObserver* observer) { observer_ = observer; }
    TranslationObserver* Observer() const { return observer_; }

    // Cursor primitives. Each leaves ScanPos on the first character it did
    // not consume.
    void MoveTo(int pos) { scanPos_ = pos; }
    void Advance() { ++scanPos_; }
    template <typename Keep>
    ZIBROTAN_ALWAYS_INLINE void SkipWhile(Keep keep) {  // past the characters keep accepts
        scanPos_ = line_.SkipWhile(scanPos_, keep);
    }
    bool AtStatementEnd() {  // CurChar := char at ScanPos; sentinel or ";"?
        curChar_ = line_.At(scanPos_);
        return IsStatementEnd(curChar_);
    }
    void SkipBlanks() {  // past blanks and tabs; CurChar := the char it stopped on
        scanPos_ = line_.SkipWhile(scanPos_, IsBlank, curChar_);
    }
    ZIBROTAN_ALWAYS_INLINE void ScanIdent() {  // identifier at ScanPos into Ident (upper case, 32 kept)
        identStart_ = scanPos_;
        char stop;
        // The whole identifier is passed over; only its first 32 characters
        // are kept, upper-cased.
        const int end = line_.TakeIdentifier(scanPos_, ident_, stop);
        scanPos_ = end;
        identEnd_ = end;
        curChar_ = UpperCase(stop);
    }
    bool AcceptChar(char c) {  // steps over c if it stands at ScanPos (exact match)
        if (line_.At(scanPos_) != c) return false;
        ++scanPos_;
        return true;
    }
    void SkipToStatementEnd();  // to ";" or the sentinel; a quote protects one character
    bool AcceptComma();         // blanks, optional ",", blanks
    void ExpectComma();         // blanks, required "," (fault 42 if absent), blanks
    void CheckStatementEnd() {  // blanks, then fault 46 unless at the statement end
        SkipBlanks();
        if (!IsStatementEnd(curChar_)) ReportError(ErrStatementEndExpected);
    }

    // Every edit of the line goes through these, so that the source column
    // of each character stays known (SourceColumn).
    //
    // Replaces count characters at IdentStart by text; ScanPos moves with
    // the change in length. The edit of EditLine, made inline: nearly every
    // mnemonic line makes it.
    ZIBROTAN_ALWAYS_INLINE void ReplaceMnemonic(int count, std::string_view text) {
        columnShift_ += line_.Replace(identStart_, count, text);
        scanPos_ += static_cast<int>(text.size()) - count;
    }
    ZIBROTAN_ALWAYS_INLINE void ReplaceMnemonic(int count, const PaddedText& text) {
        columnShift_ += line_.Replace(identStart_, count, text);
        scanPos_ += text.Size() - count;
    }
    // Count characters at pos replaced by text.
    ZIBROTAN_ALWAYS_INLINE void EditLine(int pos, int count, std::string_view text) {
        columnShift_ += line_.Replace(pos, count, text);
    }
    // Two edits of EditLine in one: before put in at pos and after behind the
    // count characters from pos, which stay.
    void SurroundInLine(int pos, int count, const PaddedText& before, const PaddedText& after) {
        columnShift_ += line_.Surround(pos, count, before, after);
    }
    // Count characters at pos replaced by before, text and after, in one
    // edit: what passes the capacity is cut from the end.
    ZIBROTAN_ALWAYS_INLINE void ReplaceSurroundedInLine(int pos, int count, const PaddedText& before,
                                                        const LineText& text, const PaddedText& after) {
        columnShift_ += line_.ReplaceSurrounded(pos, count, before, text, after);
    }

    // Records the first fault of the line at ScanPos and shows it.
    void ReportError(int code);
    // Tells the observer, if any, that the word in Ident stays as written.
    void TellWordLeftAsWritten();

    // The line as it is written out: every character, without the sentinel.
    std::string_view LineWithoutSentinel() const;

protected:
    ConsoleSink& Console() const { return console_; }

private:
    LineText line_;
    int scanPos_ = 1;
    // The source column of a character at or after the last edit is its
    // position minus columnShift_: every edit of the line happens before the
    // cursor and moves what follows by a known amount.
    int columnShift_ = 0;
    int loadedLength_ = 0;  // characters of the line as loaded, without the sentinel
    char curChar_ = kSentinel;
    IdentText ident_;
    int identStart_ = 1;
    int identEnd_ = 1;

    int errorPos_ = 0;
    int errorCode_ = 0;
    LineText errorLine_;
    std::uint64_t errorCount_ = 0;
    std::uint64_t lineCount_ = 0;

    TranslationObserver* observer_ = nullptr;
    ConsoleSink& console_;

    bool AtComma() const { return line_.At(scanPos_) == ','; }  // char at ScanPos is ","?
    // The 1-based column in the line as read of the character at pos; where
    // an edit has cut the line, of the nearest character that still exists.
    int SourceColumn(int pos) const;
    // Ends the line of progress stars, if one is open on the console.
    void EndProgressLine();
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
