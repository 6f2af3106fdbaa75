// One translation wired to its consumers, as every front-end runs it: the
// core's events go to the diagnostics printer and, when there is a review
// page, to the page as well, which also sees every output byte through a
// tee. The command and the browser page both run this, so what they write
// can never differ.
#pragma once

#include <cstdint>
#include <optional>

#include "diagnostics/diagnostics.h"
#include "report/report_writer.h"
#include "session/observer_fanout.h"
#include "session/output_tee.h"
#include "translation/line_reader.h"
#include "translation/translator.h"

namespace zibrotan {

// Where the review page goes, and what its heading says.
struct PageTarget {
    ByteSink& page;
    ScratchFactory& scratch;
    ReportHeading heading;
};

class Session {
public:
    Session(ConsoleSink& console, ConsoleSink& errors, OutputSink& output, Options options,
            DiagnosticsPrinter::Settings diagnostics, std::optional<PageTarget> page);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Translates the whole source, then writes the summary on the console:
    // a line end (ending a line of progress stars, or an empty line) and
    // "Source lines / errors: L / E".
    void Translate(ByteSource& source);
    // Writes the rest of the page, once the output is complete.
    void FinishPage();

    std::uint64_t LineCount() const { return translator_.LineCount(); }
    std::uint64_t ErrorCount() const { return translator_.ErrorCount(); }

private:
    ConsoleSink& console_;
    DiagnosticsPrinter diagnostics_;
    std::optional<ReportWriter> report_;
    std::optional<OutputTee> tee_;
    ObserverFanOut observers_;
    Translator translator_;
};

}  // namespace zibrotan
