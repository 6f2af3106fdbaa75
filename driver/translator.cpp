/*
 * Drives the translation one source line at a time. TranslateFile writes the two header lines,
 * then hands each line read to TranslateLine. TranslateLine echoes the line under /D, loads and
 * counts it, and prints a progress star on the console otherwise. It then sorts the first words
 * into label, symbol definition or mnemonic and writes the line, followed by marker lines when a
 * fault position was set.
 */
#include "driver/translator.h"

namespace zibrotan {

Translator::Translator(ConsoleSink& console, OutputSink& output, Options options)
    : StatementTranslator(console, output), EchoInput(options.EchoInput) {
    // WriteHeader picks the NODATASIZE header from whether SizeSuffix4 is empty, so clearing it
    // here is what /N changes.
    if (options.NoDataSize) {
        SizeSuffix4.Clear();
        SizeSuffix8.Clear();
    }
}

void Translator::WriteHeader() {
    output_.Write("\t.PROC\tUPD7508");
    output_.EndLine();
    output_.Write(SizeSuffix4.Empty() ? "\t.PROCSET NODATASIZE" : "\t.PROCSET DATASIZE");
    output_.EndLine();
}

void Translator::TranslateFile(LineReader& input) {
    WriteHeader();
    StopAtBlank = true;
    while (!input.AtEnd()) TranslateLine(input.ReadLine());
}

void Translator::TranslateLine(std::string_view line) {
    if (EchoInput) {
        // The echo shows the line before it is clipped to 254 characters.
        console_.Write(line);
        console_.WriteLineEnd();
    }
    LoadSourceLine(line);
    ++LineCount;
    ++ProgressCount;
    // Reset for each line: marker lines follow only when this line's translation sets a position.
    ErrorPos = 0;
    // The count wraps at 100, so under echo it still cycles but prints no star.
    if (ProgressCount == 100) {
        if (!EchoInput) {
            console_.Write("*");
            console_.Flush();
            // Tells later console output that the cursor stands mid-line after the star.
            ConsoleAtLineStart = false;
        }
        ProgressCount = 0;
    }
    SkipBlanks();
    EmitSourceLine = true;
    if (!AtStatementEnd()) {
        ScanIdent();
        if (!Ident.Empty()) {
            if (AcceptChar(':')) {
                // A label stays as it stands; the next word is the mnemonic.
                SkipBlanks();
                ScanIdent();
            } else {
                SkipBlanks();
                const IdentText first = Ident;
                const int firstStart = IdentStart;
                const int firstEnd = IdentEnd;
                ScanIdent();
                if (Ident == "EQU" || Ident == "SET") {
                    TranslateSymbolDefinition();
                } else {
                    // Neither EQU nor SET follows: the first word's scan state is restored and
                    // ScanPos rewound to its end, so the mnemonic is translated as if only it had
                    // been scanned.
                    Ident = first;
                    IdentStart = firstStart;
                    IdentEnd = firstEnd;
                    ScanPos = IdentEnd;
                }
            }
        }
        if (!Ident.Empty()) TranslateMnemonic();
        CheckStatementEnd();
    }
    if (EmitSourceLine) {
        output_.Write(LineWithoutSentinel());
        output_.EndLine();
    }
    if (ErrorPos > 0) WriteMarkerLines();
}

void Translator::WriteMarkerLines() {
    // Translation may clear EmitSourceLine. The copy then stands in for the unwritten line.
    if (!EmitSourceLine) {
        // The line itself was not written: a copy of it, aligned with the caret.
        output_.Write("^ ");
        output_.Write(ErrorLine.View());
        output_.EndLine();
        output_.Write("^ ");
    }
    WriteCaretLine(output_, ErrorLine, ErrorPos, ErrorCode);
    output_.EndLine();
}

}  // namespace zibrotan
