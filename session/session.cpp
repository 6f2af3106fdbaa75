#include "session/session.h"

#include <memory>

namespace zibrotan {
namespace {

// The page needs the output as well: then the translation writes through
// the tee, built before the translator that writes to it.
OutputSink& OutputThrough(std::optional<OutputTee>& tee, OutputSink& output, std::optional<ReportWriter>& report) {
    if (!report) return output;
    tee.emplace(output, *report);
    return *tee;
}

}  // namespace

Session::Session(ConsoleSink& console, ConsoleSink& errors, OutputSink& output, Options options,
                 DiagnosticsPrinter::Settings diagnostics, std::optional<PageTarget> page)
    : console_(console),
      diagnostics_(std::move(diagnostics), console, errors),
      report_(page ? std::optional<ReportWriter>(std::in_place, page->page, page->scratch, std::move(page->heading))
                   : std::nullopt),
      translator_(console, OutputThrough(tee_, output, report_), options) {
    if (report_) {
        observers_.Add(&diagnostics_);
        observers_.Add(&*report_);
        translator_.SetObserver(&observers_);
    } else {
        // Without a page the printer hears the core directly.
        translator_.SetObserver(&diagnostics_);
    }
}

void Session::Translate(ByteSource& source) {
    // Its block is large: on the heap, not on a stack that may be small.
    const std::unique_ptr<LineReader> reader = std::make_unique<LineReader>(source);
    translator_.TranslateFile(*reader);
    console_.WriteLineEnd();
    console_.Write("Source lines / errors: ");
    WriteDecimal(console_, translator_.LineCount());
    console_.Write(" / ");
    WriteDecimal(console_, translator_.ErrorCount());
    console_.WriteLineEnd();
}

void Session::FinishPage() {
    if (report_) report_->Finish();
}

}  // namespace zibrotan
