// The translation loop over the source: header lines, then each line read,
// loaded, counted, classified, translated, checked, written and marked.
#pragma once

#include <cstdint>

#include "directives/directives.h"
#include "instructions/statement_translator.h"
#include "translation/line_reader.h"

namespace zibrotan {

struct Options {
    bool EchoInput = false;   // "/D"
    bool NoDataSize = false;  // "/N"
};

// The loop is built on the statement translator and shows none of its
// steps: what a caller sees is the run and its counts.
class Translator : private StatementTranslator {
public:
    Translator(ConsoleSink& console, OutputSink& output, Options options);

    using LineScanner::ErrorCount;  // lines with a fault so far
    using LineScanner::LineCount;   // lines read so far

    // Faults and words left as written reach the observer; so does each
    // line's beginning and end when it follows lines.
    void SetObserver(TranslationObserver* observer);

    void TranslateFile(LineReader& input);
    // One source line as read (without its line end): translated and written
    // with its marker lines. Inline, so that the loop over the file pays no
    // call a line.
    ZIBROTAN_ALWAYS_INLINE void TranslateLine(std::string_view line) {
        if (echoInput_) {
            // The echo shows the line before it is clipped to 254 characters.
            Console().WriteSource(line);
            Console().WriteLineEnd();
        }
        LoadSourceLine(line);
        if (followLines_) Observer()->LineRead(LineCount(), line);
        if (line.size() > static_cast<size_t>(kKeptLength) && Observer() != nullptr) [[unlikely]] {
            Observer()->LineCut({LineCount(), kKeptLength + 1});
        }
        ++progressCount_;
        if (progressCount_ == 100) {
            if (!echoInput_) {
                Console().Write("*");
                Console().FlushProgress();
            }
            progressCount_ = 0;
        }
        SkipBlanks();
        StartStatement();
        if (!IsStatementEnd(CurChar())) {
            ScanIdent();
            if (Ident().Empty()) SetStatementKind(LineKind::NotTranslated);
            bool symbolDefinition = false;
            if (!Ident().Empty()) {
                if (AcceptChar(':')) {
                    // A label stays as it stands; the next word is the mnemonic.
                    SkipBlanks();
                    ScanIdent();
                    if (Ident().Empty() && !AtStatementEnd()) SetStatementKind(LineKind::NotTranslated);
                    SkipBlanks();
                } else {
                    SkipBlanks();
                    if (IsSymbolKeyword()) {
                        ScanIdent();
                        SetStatementKind(LineKind::SymbolDefinition);
                        TranslateSymbolDefinition(*this);
                        symbolDefinition = true;
                    }
                    // Otherwise the first word is the mnemonic, and ScanPos
                    // stands past the blanks after it.
                }
            }
            if (!symbolDefinition && !Ident().Empty()) TranslateMnemonic();
            CheckStatementEnd();
        }
        if (WritesSourceLine()) {
            Output().PutPaddedLine(LineWithoutSentinel());  // the line buffer's padding lies behind it
        }
        if (ErrorPos() > 0) WriteMarkerLines();
        if (followLines_) Observer()->LineDone(LineCount(), StatementKind());
    }

private:
    void WriteHeader();
    bool IsSymbolKeyword() const;
    void WriteMarkerLines();

    bool echoInput_ = false;
    int progressCount_ = 0;  // lines since the last progress star
    bool followLines_ = false;
};

}  // namespace zibrotan
