// The translation loop over the source: header lines, then each line read,
// loaded, counted, classified, translated, checked, written and marked.
#pragma once

#include <cstdint>

#include "instructions/statement_translator.h"
#include "translation/line_reader.h"

namespace zibrotan {

struct Options {
    bool EchoInput = false;   // "/D"
    bool NoDataSize = false;  // "/N"
};

class Translator : public StatementTranslator {
public:
    Translator(ConsoleSink& console, OutputSink& output, Options options);

    int ProgressCount = 0;
    bool EchoInput = false;

    // Faults and words left as written reach the observer; so does each
    // line's beginning and end when it follows lines.
    void SetObserver(TranslationObserver* observer);

    void TranslateFile(LineReader& input);
    // One source line as read (without its line end): translated and written
    // with its marker lines. Inline, so that the loop over the file pays no
    // call a line.
    ZIBROTAN_ALWAYS_INLINE void TranslateLine(std::string_view line) {
        if (EchoInput) {
            // The echo shows the line before it is clipped to 254 characters.
            console_.WriteSource(line);
            console_.WriteLineEnd();
        }
        LoadSourceLine(line);
        ++LineCount;
        if (followLines_) Observer->LineRead(LineCount, line);
        if (line.size() > static_cast<size_t>(kKeptLength) && Observer != nullptr) [[unlikely]] {
            Observer->LineCut({LineCount, kKeptLength + 1});
        }
        ++ProgressCount;
        ErrorPos = 0;
        if (ProgressCount == 100) {
            if (!EchoInput) {
                console_.Write("*");
                console_.FlushProgress();
            }
            ProgressCount = 0;
        }
        SkipBlanks();
        EmitSourceLine = true;
        StatementKind = LineKind::Empty;
        if (!IsStatementEnd(CurChar)) {
            ScanIdent();
            if (Ident.Empty()) StatementKind = LineKind::NotTranslated;
            if (!Ident.Empty()) {
                if (AcceptChar(':')) {
                    // A label stays as it stands; the next word is the mnemonic.
                    SkipBlanks();
                    ScanIdent();
                    if (Ident.Empty() && !AtStatementEnd()) StatementKind = LineKind::NotTranslated;
                    SkipBlanks();
                } else {
                    SkipBlanks();
                    if (IsSymbolKeyword()) {
                        ScanIdent();
                        TranslateSymbolDefinition();
                    }
                    // Otherwise the first word is the mnemonic, and ScanPos
                    // stands past the blanks after it.
                }
            }
            if (!Ident.Empty()) TranslateMnemonic();
            CheckStatementEnd();
        }
        if (EmitSourceLine) {
            output_.PutPaddedLine(LineWithoutSentinel());  // the line buffer's padding lies behind it
        }
        if (ErrorPos > 0) WriteMarkerLines();
        if (followLines_) Observer->LineDone(LineCount, StatementKind);
    }

private:
    void WriteHeader();
    bool IsSymbolKeyword() const;
    void WriteMarkerLines();

    bool followLines_ = false;
};

}  // namespace zibrotan
