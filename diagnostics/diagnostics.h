// Diagnostics in the form compilers use, one line each on standard error, so
// that editors, grep and CI annotations can jump to them:
//   FILE:LINE:COLUMN: error: TEXT [CODE]
//   FILE:LINE:COLUMN: warning: 'WORD' is not a uPD7508 mnemonic; left as written
//   FILE:LINE:255: warning: line longer than 254 characters; the rest is dropped
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/observer.h"
#include "core/sinks.h"

namespace zibrotan {

class DiagnosticsPrinter : public TranslationObserver {
public:
    struct Settings {
        std::string fileName;  // the input name as shown, "-" for standard input
        bool colour = false;   // only on a terminal, never under NO_COLOR
        bool warnings = true;  // false under -w: errors are always written
        // The console and the diagnostics reach the same terminal or file:
        // a diagnostic then begins a line of its own after progress stars.
        bool sharesConsole = false;
    };

    // Each diagnostic is written to errors and flushed at once; console is
    // flushed first, so that a terminal shows everything in the order it
    // happened.
    DiagnosticsPrinter(Settings settings, ConsoleSink& console, ConsoleSink& errors);

    void FaultFound(const FaultEvent& fault) override;
    void WordLeftAsWritten(const WordEvent& word) override;
    void LineCut(const CutEvent& cut) override;

private:
    void WriteLocation(std::uint64_t line, int column);
    void WriteSeverity(std::string_view severity, std::string_view colour);
    void Finish();

    Settings settings_;
    // The file name as each diagnostic begins with it: its CR and LF as
    // "\x0D" and "\x0A", so that a diagnostic keeps to one line wherever it
    // goes and a program reading them finds the file it names.
    std::string shownFileName_;
    // The console's byte count when a diagnostic last began a new line
    // behind its stars: the next one needs none unless more was written.
    std::uint64_t brokenAt_ = ~std::uint64_t{0};
    ConsoleSink& console_;
    ConsoleSink& errors_;
};

}  // namespace zibrotan
