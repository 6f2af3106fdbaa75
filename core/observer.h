// How to hear the translation core: every fault, every word left as
// written, every line cut, and what each source line turned out to be. The
// core tells; whoever observes (the diagnostics, the review page) formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zibrotan {

// What a source line turned out to be.
enum class LineKind {
    Empty,             // blank, a comment, or a label alone
    Instruction,       // a mnemonic of the table (not a directive or data list)
    DataList,          // DB, DET
    Directive,         // ORG, RES, END, CSEG, DSEG, BASE
    SymbolDefinition,  // name EQU / SET expression
    NotTranslated,     // a word that is no mnemonic, or no word where one belongs
};
inline constexpr size_t kLineKindCount = static_cast<size_t>(LineKind::NotTranslated) + 1;

// The first fault of a source line.
struct FaultEvent {
    std::uint64_t line;              // number of the source line, counted as for the summary
    int column;                      // 1-based byte column in the line as read
    int code;                        // a code of the fault table (scanner/faults.h)
    int pos;                         // 1-based position in rewrittenLine: where the caret stands
    std::string_view rewrittenLine;  // the line as rewritten when the fault was found
};

// A word in the mnemonic's place that is not in the table, left as written.
struct WordEvent {
    std::uint64_t line;
    int column;             // 1-based byte column of its first character in the line as read
    std::string_view word;  // as it stands in the source: letters, digits, "?" and "_" only
};

// A source line longer than the line buffer keeps: its characters from
// column on are dropped, from the output as from the translation.
struct CutEvent {
    std::uint64_t line;
    int column;  // 1-based: the first character dropped (255)
};

class TranslationObserver {
public:
    virtual ~TranslationObserver() = default;
    virtual void FaultFound(const FaultEvent& fault) = 0;
    virtual void WordLeftAsWritten(const WordEvent& word) = 0;
    // Told after LineRead and before anything of the line is translated.
    virtual void LineCut(const CutEvent& /*cut*/) {}
    // Whether LineRead and LineDone are wanted; asked once. An observer of
    // faults alone then costs a line that has none nothing.
    virtual bool FollowsLines() const { return false; }
    // A source line as read (at most 255 characters, no line end), before
    // anything of it is written to the output.
    virtual void LineRead(std::uint64_t /*line*/, std::string_view /*text*/) {}
    // After everything the line became has been written to the output: the
    // lines a data list wrote, the rewritten line and the marker lines.
    virtual void LineDone(std::uint64_t /*line*/, LineKind /*kind*/) {}
};

}  // namespace zibrotan
