#include "translation/translator.h"

#include "translation/source_encoding.h"

namespace zibrotan {

Translator::Translator(ConsoleSink& console, OutputSink& output, Options options)
    : StatementTranslator(console, output), echoInput_(options.EchoInput) {
    if (options.NoDataSize) SetDataSize(false);
}

void Translator::SetObserver(TranslationObserver* observer) {
    LineScanner::SetObserver(observer);
    followLines_ = observer != nullptr && observer->FollowsLines();
}

void Translator::WriteHeader() {
    Output().Write("\t.PROC\tUPD7508");
    Output().EndLine();
    Output().Write(WithDataSize() ? "\t.PROCSET DATASIZE" : "\t.PROCSET NODATASIZE");
    Output().EndLine();
}

void Translator::TranslateFile(LineReader& input) {
    // A UTF-8 mark stays at the start, so that the output loses no byte of
    // the source; line 1 is translated without it.
    if (input.SkipLeadingMark(kUtf8Mark)) Output().Write(kUtf8Mark);
    WriteHeader();
    while (!input.AtEnd()) TranslateLine(input.ReadLine());
}

// Whether the word at ScanPos is EQU or SET, in any case, as ScanIdent would
// read it; looked at without reading it, so that the first word stays in
// Ident when it is not.
bool Translator::IsSymbolKeyword() const {
    const int pos = ScanPos();
    const char first = UpperCase(Line().At(pos));
    if (first != 'E' && first != 'S') return false;
    const char second = UpperCase(Line().At(pos + 1));
    const char third = UpperCase(Line().At(pos + 2));
    const bool keyword = first == 'E' ? second == 'Q' && third == 'U' : second == 'E' && third == 'T';
    return keyword && !InClass(Line().At(pos + 3), kIdentFollow);
}

void Translator::WriteMarkerLines() {
    OutputSink& output = Output();
    if (!WritesSourceLine()) {
        // The line itself was not written: a copy of it, aligned with the caret.
        output.Write("^ ");
        output.Write(ErrorLine().View());
        output.EndLine();
        output.Write("^ ");
    }
    WriteCaretLine(output, ErrorLine(), ErrorPos(), ErrorCode());
    output.EndLine();
}

}  // namespace zibrotan
