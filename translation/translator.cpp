#include "translation/translator.h"

#include "translation/source_encoding.h"

namespace zibrotan {

Translator::Translator(ConsoleSink& console, OutputSink& output, Options options)
    : StatementTranslator(console, output), EchoInput(options.EchoInput) {
    if (options.NoDataSize) SetDataSize(false);
}

void Translator::SetObserver(TranslationObserver* observer) {
    Observer = observer;
    followLines_ = observer != nullptr && observer->FollowsLines();
}

void Translator::WriteHeader() {
    output_.Write("\t.PROC\tUPD7508");
    output_.EndLine();
    output_.Write(SizeSuffix4.Empty() ? "\t.PROCSET NODATASIZE" : "\t.PROCSET DATASIZE");
    output_.EndLine();
}

void Translator::TranslateFile(LineReader& input) {
    // A UTF-8 mark stays at the start, so that the output loses no byte of
    // the source; line 1 is translated without it.
    if (input.SkipLeadingMark(kUtf8Mark)) output_.Write(kUtf8Mark);
    WriteHeader();
    StopAtBlank = true;
    while (!input.AtEnd()) TranslateLine(input.ReadLine());
}

// Whether the word at ScanPos is EQU or SET, in any case, as ScanIdent would
// read it; looked at without reading it, so that the first word stays in
// Ident when it is not.
bool Translator::IsSymbolKeyword() const {
    const char first = UpperCase(SourceLine.At(ScanPos));
    if (first != 'E' && first != 'S') return false;
    const char second = UpperCase(SourceLine.At(ScanPos + 1));
    const char third = UpperCase(SourceLine.At(ScanPos + 2));
    const bool keyword = first == 'E' ? second == 'Q' && third == 'U' : second == 'E' && third == 'T';
    return keyword && !InClass(SourceLine.At(ScanPos + 3), kIdentFollow);
}

void Translator::WriteMarkerLines() {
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
