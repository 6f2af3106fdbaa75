// The translation loop over the source: header lines, then each line read,
// loaded, counted, classified, translated, checked, written and marked.
#pragma once

#include <cstdint>

#include "driver/line_reader.h"
#include "instructions/statement_translator.h"

namespace zibrotan {

struct Options {
    bool EchoInput = false;  // "/D"
    bool NoDataSize = false; // "/N"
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
    // with its marker lines.
    void TranslateLine(std::string_view line);

private:
    void WriteHeader();
    bool IsSymbolKeyword() const;
    void WriteMarkerLines();

    bool followLines_ = false;
};

}  // namespace zibrotan
