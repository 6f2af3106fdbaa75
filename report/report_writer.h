// The review page: one self-contained HTML5 page that shows, for every source
// line, the NEC line beside the CALM lines it became, under a summary of the
// run. It hears the translation through the core's observer interface and
// the CALM output through a tee (session/output_tee.h).
//
// Memory stays flat whatever the length of the source: a row is built in
// reused storage and goes to a scratch stream as soon as its line is done;
// so does every faulty line's link. Only the summary's counts and a bounded
// table of words left as written are held. Finish writes the page: head and
// summary, then the scratch streams copied in.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/observer.h"
#include "report/byte_sink.h"
#include "scanner/faults.h"

namespace zibrotan {

// What the summary says about the run besides what the translation tells.
struct ReportHeading {
    std::string inputName;
    std::string outputName;
    std::string options;  // the options in force, in their long form; "" for none
};

class ReportWriter final : public TranslationObserver {
public:
    // Distinct words left as written that the summary lists, and the lines
    // it links for each; past these it counts and says so.
    static constexpr size_t kMaxWords = 100;
    static constexpr size_t kLinesPerWord = 20;
    // The scratch streams a page may open at most: its rows, and the links
    // of each fault code (and of any other code).
    static constexpr size_t kMostScratchStreams = 1 + kFaultCount + 1;

    ReportWriter(ByteSink& page, ScratchFactory& scratch, ReportHeading heading);

    void FaultFound(const FaultEvent& fault) override;
    void WordLeftAsWritten(const WordEvent& word) override;
    void LineCut(const CutEvent& cut) override;
    bool FollowsLines() const override { return true; }
    void LineRead(std::uint64_t line, std::string_view text) override;
    void LineDone(std::uint64_t line, LineKind kind) override;

    // The CALM output as it is written: between LineRead(n) and LineDone(n)
    // it belongs to line n, otherwise (the header lines) to a row of its own.
    void OutputWritten(std::string_view text);
    void OutputLineEnded();

    // Writes the whole page to the sink. Called once, after the translation.
    void Finish();

private:
    struct CodeTally {
        std::uint64_t lines = 0;
        std::uint64_t first = 0;
        std::unique_ptr<Scratch> links;  // ", "-separated links to every faulty line
    };
    struct WordTally {
        std::uint64_t count = 0;
        size_t order = 0;  // first seen, for a stable listing
        std::array<std::uint64_t, kLinesPerWord> lines{};
    };
    using WordEntry = std::pair<const std::string, WordTally>;

    void EndOutputLine(bool marker);
    void FlushLooseOutput();
    void WriteHead();
    void WriteSummary();
    void WriteFacts();
    void WriteLinesByKind();
    void WriteFaultsByCode();
    void WriteWordsLeft();
    void WriteWordRow(std::string_view word, const WordTally& tally);
    void WriteLegend();
    void Put(std::string_view text) { page_.Write(text); }
    void PutText(std::string_view bytes);
    void PutPlainText(std::string_view bytes);  // where no markup is shown
    void PutLink(std::uint64_t line);
    void PutCount(std::uint64_t value);
    bool PutPartHeading(std::string_view heading, std::uint64_t lines, std::string_view noneSentence);
    void OpenSumTable(std::string_view id, std::initializer_list<std::string_view> heads);
    void CloseSumTable();
    void PutNameFact(std::string_view name, std::string_view value);
    void PutCountFact(std::string_view name, std::string_view id, std::uint64_t count);

    ByteSink& page_;
    ScratchFactory& scratchFactory_;
    ReportHeading heading_;
    std::unique_ptr<Scratch> rows_;

    // The row being built: reused for every line.
    bool inLine_ = false;
    std::string source_;
    std::string calm_;           // the CALM cell so far, as HTML
    std::string pending_;        // the last output line ended, not yet shown
    std::string beforePending_;  // the one before it: what a marker line marks
    std::string current_;        // the output line being written
    bool hasPending_ = false;
    int faultCode_ = 0;
    int faultColumn_ = 0;
    bool hasWord_ = false;
    bool cut_ = false;
    std::string word_;
    std::string row_;

    // Output outside any line, such as the header lines.
    std::string loose_;

    // The summary's counts.
    std::uint64_t lines_ = 0;
    std::uint64_t faultyLines_ = 0;
    std::uint64_t wordLines_ = 0;
    std::uint64_t cutLines_ = 0;
    std::array<std::uint64_t, kLineKindCount> kinds_{};
    std::array<CodeTally, kFaultCount + 1> codes_;  // by row of the fault table, then any other code
    std::map<std::string, WordTally, std::less<>> words_;
    std::uint64_t untrackedWordLines_ = 0;
    std::string scratchText_;  // for texts headed to a scratch stream
};

}  // namespace zibrotan
