#include "fuzz/translation_invariants.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>

#include "core/memory_sinks.h"
#include "fuzz/room_lending_output.h"
#include "translation/line_reader.h"
#include "translation/memory_source.h"
#include "translation/source_encoding.h"
#include "translation/translator.h"

namespace zibrotan::fuzzing {

void FrameLines(std::string_view bytes, std::vector<std::string_view>& lines) {
    lines.clear();
    // A UTF-8 mark at the start is no part of line 1.
    size_t pos = bytes.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0;
    while (pos < bytes.size() && bytes[pos] != kCtrlZ) {
        size_t end = pos;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n' && bytes[end] != kCtrlZ) ++end;
        lines.push_back(bytes.substr(pos, std::min(end - pos, LineReader::kMaxLine)));
        pos = end;
        if (pos < bytes.size() && bytes[pos] == '\r') {
            ++pos;
            if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
        } else if (pos < bytes.size() && bytes[pos] == '\n') {
            ++pos;
        }
    }
}

namespace {

using Lines = std::vector<std::string_view>;

// Control characters as \xNN, so that a report shows blanks, tabs and line
// ends for what they are.
std::string Escaped(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u >= 127 || c == '"' || c == '\\') {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The pieces the reader is handed the bytes in, the output sink, and a name
// for reports.
struct Variant {
    const char* label;
    Options options;
    size_t chunk;
    size_t lentBlock;  // 0 for a plain sink, else the block of a sink that lends room
};

// Small pieces make line ends and long lines straddle two reads; with pieces
// of 1 every line end does. Each option set without "/D" comes just before
// the same with it. The lending sink's small block runs out every few lines,
// so that lines are copied into the room, past its end and across blocks.
constexpr Variant kVariants[] = {
    {"no options", {false, false}, size_t{1} << 16, 0},
    {"/D", {true, false}, 1, 0},
    {"/N", {false, true}, 7, 0},
    {"/N/D (output through lent room)", {true, true}, 256, 300},
};

constexpr bool EachEchoRunFollowsItsPair() {
    for (size_t v = 0; v < std::size(kVariants); ++v) {
        if (!kVariants[v].options.EchoInput) continue;
        if (v == 0 || kVariants[v - 1].options.EchoInput ||
            kVariants[v - 1].options.NoDataSize != kVariants[v].options.NoDataSize) {
            return false;
        }
    }
    return true;
}
static_assert(EachEchoRunFollowsItsPair());
static_assert(std::size(kVariants) == kVariantCount);

// Follows a translation through the line reader: each line it hands over
// must be the framed line, in turn; onLineDone is told when each is done.
class LineFollower : public TranslationObserver {
public:
    LineFollower(const Lines& lines, std::function<void()> onLineDone)
        : lines_(lines), onLineDone_(std::move(onLineDone)) {}

    std::string failure;

    void FaultFound(const FaultEvent&) override {}
    void WordLeftAsWritten(const WordEvent&) override {}
    bool FollowsLines() const override { return true; }
    void LineRead(std::uint64_t line, std::string_view text) override {
        if (!failure.empty()) return;
        if (line != done_ + 1 || line > lines_.size()) {
            failure = "line " + std::to_string(line) + " " + Escaped(text) + " read after " + std::to_string(done_) +
                      " lines, of " + std::to_string(lines_.size()) + " framed";
        } else if (text != lines_[line - 1]) {
            failure = "line " + std::to_string(line) + " read as " + Escaped(text) + ", framed as " +
                      Escaped(lines_[line - 1]);
        }
    }
    void LineDone(std::uint64_t line, LineKind) override {
        if (!failure.empty()) return;
        if (line != done_ + 1) {
            failure = "line " + std::to_string(line) + " done after " + std::to_string(done_) + " lines";
            return;
        }
        ++done_;
        onLineDone_();
    }

private:
    const Lines& lines_;
    std::function<void()> onLineDone_;
    std::uint64_t done_ = 0;
};

// Translates the bytes with one option set into run. Without "/D" through
// the reader, followed line by line; with "/D" the reader alone must hand
// over the framed lines, which are then translated one by one, as the
// console tool runs. Empty when all went as framed, else what broke.
std::string Translate(std::string_view bytes, const Lines& lines, const Variant& variant, Run& run) {
    run.output.clear();
    run.console.clear();
    run.shares.clear();
    // The sinks write into the run's strings, which keep their capacity from
    // one input to the next.
    MemoryConsole console(run.console);
    MemoryOutput plainOutput(run.output);
    std::optional<RoomLendingOutput> lendingOutput;
    if (variant.lentBlock != 0) lendingOutput.emplace(run.output, variant.lentBlock);
    OutputSink& output = lendingOutput ? static_cast<OutputSink&>(*lendingOutput) : plainOutput;
    const auto outputSize = [&] { return lendingOutput ? lendingOutput->Size() : run.output.size(); };

    Translator translator(console, output, variant.options);
    const auto noteShare = [&] {
        const size_t conEnd = run.console.size();
        run.shares.push_back({outputSize(), conEnd, conEnd, translator.ErrorCount()});
    };
    MemorySource source(bytes, variant.chunk);
    // On the stack: from the heap, its 64 KiB block for each run would fill
    // the address sanitizer's quarantine of freed memory within a second.
    LineReader reader(source);
    if (!variant.options.EchoInput) {
        LineFollower follower(lines, noteShare);
        translator.SetObserver(&follower);
        translator.TranslateFile(reader);
        if (!follower.failure.empty()) return follower.failure;
    } else {
        const auto pieces = [&] { return "reader in pieces of " + std::to_string(variant.chunk); };
        const bool marked = reader.SkipLeadingMark(kUtf8Mark);
        size_t count = 0;
        while (!reader.AtEnd()) {
            const std::string_view line = reader.ReadLine();
            if (count == lines.size()) {
                return pieces() + ": line " + std::to_string(count + 1) + " " + Escaped(line) + " read beyond the " +
                       std::to_string(lines.size()) + " framed";
            }
            if (line != lines[count]) {
                return pieces() + ": line " + std::to_string(count + 1) + " read as " + Escaped(line) + ", framed as " +
                       Escaped(lines[count]);
            }
            ++count;
        }
        if (count != lines.size()) {
            return pieces() + ": read " + std::to_string(count) + " lines, the framing of the bytes gives " +
                   std::to_string(lines.size());
        }
        // At the end of its input the loop finds no line and writes the
        // header lines only, after the mark it passed over.
        if (marked) output.Write(kUtf8Mark);
        translator.TranslateFile(reader);
        for (const std::string_view line : lines) {
            translator.TranslateLine(line);
            noteShare();
        }
    }
    if (lendingOutput) lendingOutput->Finish();
    run.lines = translator.LineCount();
    run.errors = translator.ErrorCount();
    return {};
}

bool IsBlankChar(char c) { return c == ' ' || c == '\t'; }

size_t LeadingBlanks(std::string_view line) {
    size_t blanks = 0;
    while (blanks < line.size() && IsBlankChar(line[blanks])) ++blanks;
    return blanks;
}

// Blanks and tabs, then "^ " and one of the three codes.
bool IsCaretShaped(std::string_view line) {
    const std::string_view tail = line.substr(LeadingBlanks(line));
    return tail == "^ 2" || tail == "^ 42" || tail == "^ 46";
}

// A caret line: blanks and tabs, "^ " and one of the three codes. The blanks
// copy the tabs and spaces of the faulty line and stand for every other
// character, so the caret stands under the faulty character, and what each
// fault is about stands there.
std::string CheckCaretLine(std::string_view errorLine, std::string_view caret) {
    const size_t blanks = LeadingBlanks(caret);
    const std::string_view tail = caret.substr(blanks);
    const bool code2 = tail == "^ 2";
    const bool code42 = tail == "^ 42";
    const bool code46 = tail == "^ 46";
    if (!code2 && !code42 && !code46) {
        return "caret line " + Escaped(caret) + " is not blanks, \"^ \" and 2, 42 or 46";
    }
    // Only a missing comma can be looked for past the line's end: after a
    // mnemonic that grew the line beyond its capacity, the cursor may stand
    // there, and the positions past the copied line are spaces.
    if (blanks > errorLine.size() && !code42) {
        return "caret " + Escaped(caret) + " stands beyond the end of the faulty line " + Escaped(errorLine) +
               " and the column after it";
    }
    for (size_t i = 0; i < blanks; ++i) {
        const char expected = i < errorLine.size() && IsBlankChar(errorLine[i]) ? errorLine[i] : ' ';
        if (caret[i] != expected) {
            return "caret line " + Escaped(caret) + " does not copy the blanks and tabs of " + Escaped(errorLine) +
                   " at column " + std::to_string(i + 1);
        }
    }
    const bool atEnd = blanks >= errorLine.size();
    const char faulty = atEnd ? '\r' : errorLine[blanks];
    const std::string column = std::to_string(blanks + 1);
    if (code46 && (atEnd || IsBlankChar(faulty) || faulty == ';')) {
        return "fault 46 in " + Escaped(errorLine) + " marked at column " + column +
               ", which is a blank, a comment or the line's end";
    }
    if (code2 && !(atEnd && !errorLine.empty() && errorLine.back() == '\'')) {
        return "fault 2 in " + Escaped(errorLine) + " marked at column " + column +
               ", not just after a quote that ends the line";
    }
    if (code42 && !atEnd && (IsBlankChar(faulty) || faulty == ',')) {
        return "fault 42 in " + Escaped(errorLine) + " marked at column " + column + ", which is a blank or a comma";
    }
    return {};
}

// Splits text into lines that each end with CR LF, none holding a CR or LF
// of its own; false when text is not of that shape (so it is empty or ends
// with CR LF).
bool SplitCrLfLines(std::string_view text, Lines& lines) {
    lines.clear();
    while (!text.empty()) {
        size_t end = 0;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        if (text.substr(end, 2) != "\r\n") return false;
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 2);
    }
    return true;
}

// Whether text is exactly two lines that each end with LF; if so, first and
// second are set to them.
bool SplitTwoLines(std::string_view text, std::string_view& first, std::string_view& second) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;
    const size_t secondEnd = text.find('\n', end + 1);
    if (secondEnd + 1 != text.size()) return false;
    first = text.substr(0, end);
    second = text.substr(end + 1, secondEnd - end - 1);
    return true;
}

// Each line's share of the output and of the console, checked on its own,
// for a run without "/D"; notes where each line's fault report begins.
std::string CheckLines(const Lines& lines, Run& run, size_t outStart) {
    const std::string_view output = run.output;
    const std::string_view console = run.console;
    size_t conStart = 0;
    std::uint64_t errorsBefore = 0;
    bool starPending = false;
    static Lines outLines;  // for its capacity
    for (size_t i = 0; i < run.shares.size(); ++i) {
        // Named only when something broke: naming every line would cost more than translating it.
        const auto where = [&] { return "line " + std::to_string(i + 1) + " " + Escaped(lines[i]); };
        LineShare& share = run.shares[i];
        const std::string_view out = output.substr(outStart, share.outEnd - outStart);
        std::string_view con = console.substr(conStart, share.conEnd - conStart);
        const std::uint64_t newErrors = share.errors - errorsBefore;
        outStart = share.outEnd;
        conStart = share.conEnd;
        errorsBefore = share.errors;

        // Output: at least one line, each ended by CR LF, none holding a CR or LF of its own.
        if (out.empty()) return where() + ": wrote no output line";
        if (!SplitCrLfLines(out, outLines)) {
            return where() + ": output " + Escaped(out) +
                   " does not end with CR LF, or holds a CR or LF that is not a line end";
        }

        // Console: a star after every hundredth line.
        if ((i + 1) % 100 == 0) {
            if (con.empty() || con[0] != '*') {
                return where() + ": console " + Escaped(con) + " lacks the progress star of line " +
                       std::to_string(i + 1);
            }
            con.remove_prefix(1);
            starPending = true;
        }
        share.reportStart = share.conEnd - con.size();

        if (newErrors > 1) return where() + ": counted " + std::to_string(newErrors) + " faulty lines for one line";
        if (newErrors == 0) {
            if (!con.empty()) return where() + ": no fault counted, yet the console shows " + Escaped(con);
            // A line without a fault gets no marker line (a source line of
            // that shape would itself be faulty: "^" begins no statement).
            if (IsCaretShaped(outLines.back())) {
                return where() + ": no fault counted, yet the output ends with the marker line " +
                       Escaped(outLines.back());
            }
            continue;
        }

        // The fault report: the line as it stood, then the caret line; after
        // progress stars it begins on a line of its own.
        if (starPending) {
            if (con.empty() || con[0] != '\n') {
                return where() + ": fault report " + Escaped(con) + " does not begin on a new line after the stars";
            }
            con.remove_prefix(1);
            starPending = false;
            share.reportStart = share.conEnd - con.size();
        }
        std::string_view errorLine;
        std::string_view caret;
        if (!SplitTwoLines(con, errorLine, caret)) {
            return where() + ": fault counted, but the console shows " + Escaped(con) +
                   " rather than the line and a caret line";
        }
        if (std::string failure = CheckCaretLine(errorLine, caret); !failure.empty()) {
            return where() + " (console): " + failure;
        }

        // The marker in the output: the caret line after the written line,
        // or, when the line itself was not written, "^ " with a copy of the
        // line and "^ " with the caret line.
        const size_t n = outLines.size();
        const std::string_view last = outLines[n - 1];
        const std::string_view beforeLast = n >= 2 ? outLines[n - 2] : std::string_view();
        if (last == caret) {
            if (n < 2) return where() + ": the marker line " + Escaped(caret) + " follows no line";
            // Faults 2 and 46 are found by the statement's last step, so the
            // line is written as the report showed it.
            if (!caret.ends_with("42") && beforeLast != errorLine) {
                return where() + ": written line " + Escaped(beforeLast) + " differs from the reported line " +
                       Escaped(errorLine);
            }
        } else if (!(n >= 2 && last == "^ " + std::string(caret) && beforeLast == "^ " + std::string(errorLine))) {
            return where() + ": output " + Escaped(out) + " does not end with the marker of the report " +
                   Escaped(std::string(errorLine) + "\n" + std::string(caret));
        }
    }
    if (outStart != output.size() || conStart != console.size()) {
        return "output " + Escaped(output.substr(outStart)) + " and console " + Escaped(console.substr(conStart)) +
               " written after the last line";
    }
    return {};
}

// What holds of every run on its own: the header lines, one share for each
// framed line, no more faulty lines than lines; and without "/D" each line's
// share.
std::string CheckRun(std::string_view bytes, const Lines& lines, const Variant& variant, Run& run) {
    // A UTF-8 mark at the start of the source stays at the start of the output.
    std::string header = bytes.starts_with(kUtf8Mark) ? std::string(kUtf8Mark) : std::string();
    header += variant.options.NoDataSize ? "\t.PROC\tUPD7508\r\n\t.PROCSET NODATASIZE\r\n"
                                         : "\t.PROC\tUPD7508\r\n\t.PROCSET DATASIZE\r\n";
    if (!run.output.starts_with(header)) {
        return "output does not begin with the mark of the source and the two header lines: " +
               Escaped(run.output.substr(0, header.size() + 8));
    }
    if (run.lines != lines.size() || run.shares.size() != lines.size()) {
        return "read " + std::to_string(run.lines) + " lines, " + std::to_string(run.shares.size()) +
               " of them whole, the framing of the bytes gives " + std::to_string(lines.size());
    }
    if (run.errors > run.lines) {
        return std::to_string(run.errors) + " faulty lines out of " + std::to_string(run.lines);
    }
    // Under "/D" each line is checked against the run without it.
    if (variant.options.EchoInput) return {};
    return CheckLines(lines, run, header.size());
}

// A run under "/D" against its pair without: the same output, cut into the
// same lines with the same faults, and on the console each line's echo
// followed by the fault report the pair showed for it, nothing else.
std::string CheckEchoRun(const Lines& lines, const Run& echo, const Run& pair) {
    if (echo.output != pair.output) return "output differs from the translation without /D";
    if (echo.errors != pair.errors) return "fault counts differ from the translation without /D";
    size_t conStart = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const LineShare& share = echo.shares[i];
        const LineShare& pairShare = pair.shares[i];
        const auto where = [&] { return "line " + std::to_string(i + 1) + " " + Escaped(lines[i]); };
        if (share.outEnd != pairShare.outEnd || share.errors != pairShare.errors) {
            return where() + ": its output or fault count differs from the translation without /D";
        }
        const std::string_view con = std::string_view(echo.console).substr(conStart, share.conEnd - conStart);
        const std::string_view report =
            std::string_view(pair.console).substr(pairShare.reportStart, pairShare.conEnd - pairShare.reportStart);
        const std::string_view line = lines[i];
        const bool echoThenReport = con.size() == line.size() + 1 + report.size() && con.starts_with(line) &&
                                    con[line.size()] == '\n' && con.ends_with(report);
        if (!echoThenReport) {
            return where() + ": console " + Escaped(con) +
                   " is not the echo of the line followed by the report without /D, " + Escaped(report);
        }
        conStart = share.conEnd;
    }
    if (conStart != echo.console.size()) {
        return "console " + Escaped(echo.console.substr(conStart)) + " written after the last line";
    }
    return {};
}

}  // namespace

std::string CheckVariant(std::string_view bytes, const std::vector<std::string_view>& lines, size_t v, Run& run) {
    const Variant& variant = kVariants[v];
    std::string failure = Translate(bytes, lines, variant, run);
    if (failure.empty()) failure = CheckRun(bytes, lines, variant, run);
    return failure.empty() ? failure : std::string(variant.label) + ": " + failure;
}

std::string CheckAllInvariants(std::string_view bytes, VariantCheck check) {
    // Kept from one input to the next, for their capacity: under the address
    // sanitizer each allocation costs about as much as translating a line.
    static Lines lines;
    static Run runs[kVariantCount];
    FrameLines(bytes, lines);
    for (size_t v = 0; v < kVariantCount; ++v) {
        std::string failure = check(bytes, lines, v, runs[v]);
        if (!failure.empty()) return failure;
        if (!kVariants[v].options.EchoInput) continue;
        failure = CheckEchoRun(lines, runs[v], runs[v - 1]);
        if (!failure.empty()) return std::string(kVariants[v].label) + ": " + failure;
    }
    return {};
}

}  // namespace zibrotan::fuzzing
