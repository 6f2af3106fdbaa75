#include "diagnostics/diagnostics.h"

#include "scanner/faults.h"
#include "scanner/line_scanner.h"

namespace zibrotan {

namespace {

// The colours compilers use: a bold location, bold red errors, bold magenta
// warnings.
constexpr std::string_view kBold = "\033[1m";
constexpr std::string_view kRed = "\033[1;31m";
constexpr std::string_view kMagenta = "\033[1;35m";
constexpr std::string_view kReset = "\033[0m";

}  // namespace

DiagnosticsPrinter::DiagnosticsPrinter(Settings settings, ConsoleSink& console, ConsoleSink& errors)
    : settings_(std::move(settings)), console_(console), errors_(errors) {
    for (const char c : settings_.fileName) {
        if (c == '\r') {
            shownFileName_ += "\\x0D";
        } else if (c == '\n') {
            shownFileName_ += "\\x0A";
        } else {
            shownFileName_ += c;
        }
    }
}

void DiagnosticsPrinter::WriteLocation(std::uint64_t line, int column) {
    console_.Flush();
    if (settings_.sharesConsole && !console_.AtLineStart() && console_.BytesWritten() != brokenAt_) {
        errors_.WriteLineEnd();
        brokenAt_ = console_.BytesWritten();
    }
    if (settings_.colour) errors_.Write(kBold);
    // Shown as the source's bytes are: escaped on a terminal, which a name
    // may not drive.
    errors_.WriteSource(shownFileName_);
    errors_.Write(":");
    WriteDecimal(errors_, line);
    errors_.Write(":");
    WriteDecimal(errors_, static_cast<std::uint64_t>(column));
    errors_.Write(":");
    if (settings_.colour) errors_.Write(kReset);
    errors_.Write(" ");
}

void DiagnosticsPrinter::WriteSeverity(std::string_view severity, std::string_view colour) {
    if (settings_.colour) errors_.Write(colour);
    errors_.Write(severity);
    if (settings_.colour) errors_.Write(kReset);
    errors_.Write(" ");
}

void DiagnosticsPrinter::Finish() {
    errors_.WriteLineEnd();
    errors_.Flush();
}

void DiagnosticsPrinter::FaultFound(const FaultEvent& fault) {
    WriteLocation(fault.line, fault.column);
    WriteSeverity("error:", kRed);
    errors_.Write(FaultText(fault.code));
    errors_.Write(" [");
    WriteDecimal(errors_, static_cast<std::uint64_t>(fault.code));
    errors_.Write("]");
    Finish();
}

void DiagnosticsPrinter::WordLeftAsWritten(const WordEvent& word) {
    if (!settings_.warnings) return;
    WriteLocation(word.line, word.column);
    WriteSeverity("warning:", kMagenta);
    // The word is an identifier: letters, digits, "?" and "_", so nothing
    // from the source can reach the terminal as a control sequence.
    errors_.Write("'");
    errors_.Write(word.word);
    errors_.Write("'");
    errors_.Write(kWordLeftText);
    Finish();
}

void DiagnosticsPrinter::LineCut(const CutEvent& cut) {
    if (!settings_.warnings) return;
    WriteLocation(cut.line, cut.column);
    WriteSeverity("warning:", kMagenta);
    errors_.Write(kCutText);
    Finish();
}

}  // namespace zibrotan
