// Hands every piece of the CALM output to the output file and to the review
// page, which must see the output exactly as the file gets it.
#pragma once

#include "report/report_writer.h"
#include "core/sinks.h"

namespace zibrotan {

class OutputTee final : public OutputSink {
public:
    OutputTee(OutputSink& output, ReportWriter& report) : output_(output), report_(report) {}
    void Write(std::string_view text) override {
        output_.Write(text);
        report_.OutputWritten(text);
    }
    void EndLine() override {
        output_.EndLine();
        report_.OutputLineEnded();
    }
    // The output keeps its one-step path for whole lines.
    void WriteLine(std::string_view text) override {
        output_.WriteLine(text);
        report_.OutputWritten(text);
        report_.OutputLineEnded();
    }

private:
    OutputSink& output_;
    ReportWriter& report_;
};

}  // namespace zibrotan
