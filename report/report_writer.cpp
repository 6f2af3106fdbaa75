/*
 * Builds the review page from the observer's events and the CALM output. Each source line's events
 * arrive between LineRead and LineDone and gather in reused strings. LineDone turns them into one
 * table row and writes it to the rows scratch stream, while counts and per-code link streams build
 * up for the summary. Output written outside any line collects in loose_ and becomes a row of its
 * own at the next LineRead or at Finish. Only Finish writes to the page: head, summary (with the
 * counts now final), legend, then the streams copied in.
 */
#include "report/report_writer.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "report/html_text.h"
#include "scanner/faults.h"
#include "scanner/line_scanner.h"

namespace zibrotan {
namespace {

// The marks of a row, in its number cell, in the notes and in the legend.
constexpr std::string_view kFaultMark = "\u2716";  // ✖
constexpr std::string_view kWordMark = "\u25C6";   // ◆

// Wraps a mark in a span so that the .mk style sets it bold and apart from the line number.
void AppendMark(std::string& out, std::string_view mark) {
    out += "<span class=\"mk\">";
    out += mark;
    out += "</span>";
}

// The summary's rows of lines by kind, in the order it lists them.
struct KindRow {
    LineKind kind;
    std::string_view name;
};
// The order of these rows is the order of the summary's table; WriteLinesByKind reads the counts
// through each row's kind.
constexpr KindRow kKindRows[] = {
    {LineKind::Instruction, "Instructions"},
    {LineKind::DataList, "Data lists (DB, DET)"},
    {LineKind::Directive, "Directives (ORG, RES, END, CSEG, DSEG, BASE)"},
    {LineKind::SymbolDefinition, "Symbol definitions (EQU, SET)"},
    {LineKind::Empty, "Comments, blank lines and labels alone"},
    {LineKind::NotTranslated, "Not translated (a word that is no mnemonic, or no word)"},
};
// Checks the number of rows only, so adding a kind without a row (or a row without a kind) fails
// the build.
static_assert(std::size(kKindRows) == kLineKindCount, "every kind of line has its row in the summary");

// Print keeps the fills (print-color-adjust), and every mark differs in more
// than its colour: a symbol, a solid or a double edge (dashes would vanish on
// a row of one line), and fills far apart in lightness (orange for faults,
// pale lavender for words, a pair that stays apart for the common kinds of
// colour blindness and in grey).
constexpr std::string_view kStyle = R"(
:root{color-scheme:light}
body{font:15px/1.4 system-ui,"DejaVu Sans",sans-serif;margin:1.5em;color:#111;background:#fff}
h1{font-size:1.35em;margin:0 0 .6em}
h2{font-size:1.1em;margin:1.4em 0 .4em}
table{border-collapse:collapse}
a{color:#0b4f9c}
.facts th{text-align:left;font-weight:600;padding:.1em 1.2em .1em 0}
.facts td,.facts th{vertical-align:top}
.sum th,.sum td{border:1px solid #bbb;padding:.2em .5em;text-align:left;vertical-align:top}
.sum td.c{text-align:right}
.sum thead th{background:#eee}
.mono,.lines td{font-family:ui-monospace,"DejaVu Sans Mono",Menlo,Consolas,monospace}
.lines{width:100%;table-layout:fixed;font-size:12.5px}
.lines col.n{width:5.5em}
.lines th,.lines td{border-bottom:1px solid #ddd;padding:.05em .5em;vertical-align:top;text-align:left;white-space:pre-wrap;word-break:break-all}
.lines thead th{border-bottom:2px solid #444;position:sticky;top:0;background:#fff;z-index:1}
.lines tbody th{font-weight:normal;text-align:right;color:#444;border-left:6px solid transparent}
.lines tbody th a{color:inherit;text-decoration:none}
.lines tr.o td{color:#555}
tr.w>*{background:#e7e0f4}
tr.w>th{border-left:6px double #542788}
tr.f>*{background:#fdb863}
tr.f>th{border-left:6px solid #7f3b08}
.mk{font-weight:bold;margin-left:.3em;color:#111}
.note{font-family:system-ui,"DejaVu Sans",sans-serif;font-weight:600;white-space:normal;word-break:normal;margin:.1em 0}
.x{background:#222;color:#fff;border-radius:2px}
.cap{font-style:italic}
.top{display:flex;flex-wrap:wrap;gap:0 3em;align-items:flex-start}
.top>div{max-width:34em}
#legend td{font-family:system-ui,"DejaVu Sans",sans-serif}
:target>*{outline:2px solid #000;outline-offset:-2px}
@media print{
 body{margin:0;font-size:10pt}
 .lines{font-size:8pt}
 .lines thead th{position:static}
 thead{display:table-header-group}
 tr{break-inside:avoid}
 *{-webkit-print-color-adjust:exact;print-color-adjust:exact}
 a{color:inherit;text-decoration:none}
}
)";

}  // namespace

// rows_ is opened in the initializer list, before any fault link stream, so it is the factory's
// first Open; with MemoryScratchFactory that is the stream left in place for the page. The
// reserves give the reused row and CALM cell room up front.
ReportWriter::ReportWriter(ByteSink& page, ScratchFactory& scratch, ReportHeading heading)
    : page_(page), scratchFactory_(scratch), heading_(std::move(heading)), rows_(scratch.Open()) {
    row_.reserve(4096);
    calm_.reserve(2048);
}

// Output can arrive in pieces; it stays in current_ until its line is ended.
void ReportWriter::OutputWritten(std::string_view text) { current_.append(text); }

// The newest ended line is held back because LineDone decides only later whether it is a marker
// line. A still older pending line is therefore shown plain. The swaps rotate the three buffers
// without reallocating. Example: A, B, C ended in one line: at B, A is shown; at C, B is shown and
// becomes beforePending_, and C is pending.
void ReportWriter::OutputLineEnded() {
    if (hasPending_) EndOutputLine(false);
    std::swap(beforePending_, pending_);
    std::swap(pending_, current_);
    current_.clear();
    hasPending_ = true;
}

// Shows the pending output line in the cell it belongs to, as a marker line
// when it is one.
void ReportWriter::EndOutputLine(bool marker) {
    // Inside a source line the output goes to that line's CALM cell; otherwise it goes to the
    // loose row. Each output line starts at column 0, so its tabs stop as they would in the output
    // file.
    std::string& cell = inLine_ ? calm_ : loose_;
    if (!cell.empty()) cell += '\n';
    if (marker) {
        AppendMarkerLine(cell, pending_, beforePending_);
    } else {
        int column = 0;
        AppendHtmlText(cell, pending_, column);
    }
    hasPending_ = false;
}

// Shows any held or unended output, then writes the loose output as a row whose number cell is
// empty and whose caption places it by lines_, the last line done.
void ReportWriter::FlushLooseOutput() {
    if (hasPending_) EndOutputLine(false);
    if (!current_.empty()) {
        std::swap(pending_, current_);
        current_.clear();
        EndOutputLine(false);
    }
    if (loose_.empty()) return;
    // Assigning rather than building anew keeps row_'s capacity from line to line.
    row_.assign("<tr class=\"o\"><th><td><i>");
    if (lines_ == 0) {
        row_ += "written before line 1";
    } else {
        row_ += "written after line ";
        AppendDecimal(row_, lines_);
    }
    row_ += "</i><td>";
    row_ += loose_;
    row_ += "</tr>\n";
    rows_->Write(row_);
    loose_.clear();
}

// Loose output is flushed first so that its row stands before this line's row. The line number is
// taken at LineDone, so it is not kept here.
void ReportWriter::LineRead(std::uint64_t /*line*/, std::string_view text) {
    FlushLooseOutput();
    inLine_ = true;
    source_.assign(text);
    calm_.clear();
    faultCode_ = 0;
    faultColumn_ = 0;
    hasWord_ = false;
    cut_ = false;
}

// Counted once per event, not per line.
void ReportWriter::LineCut(const CutEvent& /*cut*/) {
    cut_ = true;
    ++cutLines_;
}

// A later fault on the same line replaces the code and column shown, and faultyLines_ grows with
// each event. The first fault of a code opens that code's link stream, so streams are opened only
// for codes that occur. scratchText_ carries the link text on its way to the stream.
void ReportWriter::FaultFound(const FaultEvent& fault) {
    faultCode_ = fault.code;
    faultColumn_ = fault.column;
    ++faultyLines_;
    CodeTally& tally = codes_[FaultIndex(fault.code)];
    scratchText_.clear();
    if (tally.lines++ == 0) {
        tally.first = fault.line;
        tally.links = scratchFactory_.Open();
    } else {
        scratchText_ += ", ";
    }
    scratchText_ += "<a href=\"#L";
    AppendDecimal(scratchText_, fault.line);
    scratchText_ += "\">";
    AppendDecimal(scratchText_, fault.line);
    scratchText_ += "</a>";
    tally.links->Write(scratchText_);
}

// word_ keeps the last word reported for the line's note. Once kMaxWords distinct words are
// tracked, a new word is only counted in untrackedWordLines_, yet hasWord_ still marks its row.
void ReportWriter::WordLeftAsWritten(const WordEvent& word) {
    hasWord_ = true;
    word_.assign(word.word);
    auto found = words_.find(word.word);
    if (found == words_.end()) {
        if (words_.size() == kMaxWords) {
            ++untrackedWordLines_;
            return;
        }
        // order is the map's size after insertion: 1 for the first word seen, 2 for the next.
        found = words_.emplace(std::string(word.word), WordTally{}).first;
        found->second.order = words_.size();
    }
    WordTally& tally = found->second;
    // Only the first kLinesPerWord lines are kept while count goes on. Example: 25 sightings keep
    // 20 lines, and WriteWordRow adds "and 5 more".
    if (tally.count < kLinesPerWord) tally.lines[tally.count] = word.line;
    ++tally.count;
}

void ReportWriter::LineDone(std::uint64_t line, LineKind kind) {
    // On a faulty line the last ended output line is taken as the marker line of the one before it
    // (beforePending_); on any other line it is plain text.
    if (hasPending_) EndOutputLine(faultCode_ != 0);
    if (!current_.empty()) {
        // A line the core left unended still belongs to this row.
        std::swap(pending_, current_);
        current_.clear();
        EndOutputLine(false);
    }
    // lines_ is both the facts' count of source lines and the place a later loose row names.
    lines_ = line;
    const auto kindIndex = static_cast<size_t>(kind);
    // A kind outside the table is left uncounted rather than written out of bounds.
    if (kindIndex < kinds_.size()) ++kinds_[kindIndex];
    if (hasWord_) ++wordLines_;

    row_.assign("<tr id=\"L");
    AppendDecimal(row_, line);
    row_ += '"';
    // A cut line is marked as a word left as written is: something of it
    // did not become CALM as intended.
    const bool marked = hasWord_ || cut_;
    if (faultCode_ != 0 || marked) {
        row_ += " class=\"";
        // When faultCode_ is 0 the row must be marked, so the only choices are "w", "f w" or "f",
        // matching the tr.f and tr.w styles.
        row_ += faultCode_ == 0 ? "w" : marked ? "f w" : "f";
        row_ += '"';
    }
    row_ += "><th><a href=\"#L";
    AppendDecimal(row_, line);
    row_ += "\">";
    AppendDecimal(row_, line);
    row_ += "</a>";
    if (faultCode_ != 0) AppendMark(row_, kFaultMark);
    if (marked) AppendMark(row_, kWordMark);
    row_ += "<td>";
    int column = 0;
    // The source cell starts at column 0, so its tabs stop at every eighth column, as the legend
    // says.
    AppendHtmlText(row_, source_, column);
    row_ += "<td>";
    row_ += calm_;
    if (faultCode_ != 0) {
        row_ += "<div class=\"note\">";
        row_ += kFaultMark;
        row_ += " error ";
        AppendDecimal(row_, static_cast<unsigned long long>(faultCode_));
        row_ += " at column ";
        AppendDecimal(row_, static_cast<unsigned long long>(faultColumn_));
        row_ += ": ";
        row_ += FaultText(faultCode_);
        row_ += "</div>";
    }
    if (hasWord_) {
        row_ += "<div class=\"note\">";
        row_ += kWordMark;
        row_ += " &#39;";
        column = 0;
        AppendHtmlText(row_, word_, column);
        row_ += "&#39;";
        row_ += kWordLeftText;
        row_ += ".</div>";
    }
    if (cut_) {
        row_ += "<div class=\"note\">";
        row_ += kWordMark;
        row_ += " From column ";
        // The first column past the kept length, counted from 1.
        AppendDecimal(row_, LineScanner::kKeptLength + 1);
        row_ += ": ";
        row_ += kCutText;
        row_ += ".</div>";
    }
    row_ += "</tr>\n";
    rows_->Write(row_);
    inLine_ = false;
}

// PutText, PutPlainText and PutCount share scratchText_ with FaultFound, and each clears it first;
// they run only while Finish writes the page.
void ReportWriter::PutText(std::string_view bytes) {
    scratchText_.clear();
    int column = 0;
    AppendHtmlText(scratchText_, bytes, column);
    Put(scratchText_);
}

void ReportWriter::PutPlainText(std::string_view bytes) {
    scratchText_.clear();
    AppendPlainHtmlText(scratchText_, bytes);
    Put(scratchText_);
}

void ReportWriter::PutCount(std::uint64_t value) {
    scratchText_.clear();
    AppendDecimal(scratchText_, value);
    Put(scratchText_);
}

// Each PutCount reuses scratchText_, which works because every call has been put before the next
// one begins.
void ReportWriter::PutLink(std::uint64_t line) {
    Put("<a href=\"#L");
    PutCount(line);
    Put("\">");
    PutCount(line);
    Put("</a>");
}

// Called from Finish, so the names come from the heading and nothing reaches the page before all
// counts are final.
void ReportWriter::WriteHead() {
    Put("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
    // The title shows no markup: a byte shown in hex is text there.
    PutPlainText(heading_.inputName);
    Put(" \u2192 ");
    PutPlainText(heading_.outputName);
    Put(" \u2013 ZIBROTAN review</title>\n<style>");
    Put(kStyle);
    Put("</style>\n</head>\n<body>\n");
}

// Under the heading, the facts and the lines by kind side by side; under
// them, the faulty lines by code beside the words left as written.
void ReportWriter::WriteSummary() {
    Put("<section id=\"summary\">\n<h1>Review of the translation of <span class=\"mono\">");
    PutText(heading_.inputName);
    Put("</span></h1>\n<div class=\"top\">\n");
    WriteFacts();
    WriteLinesByKind();
    Put("</div>\n<div class=\"top\">\n<div>\n");
    WriteFaultsByCode();
    Put("</div>\n<div>\n");
    WriteWordsLeft();
    Put("</div>\n</div>\n</section>\n");
}

// A part's heading and, for a part with no lines to list, the sentence
// that stands for its table; whether there are lines to list.
bool ReportWriter::PutPartHeading(std::string_view heading, std::uint64_t lines, std::string_view noneSentence) {
    Put("<h2>");
    Put(heading);
    Put("</h2>\n");
    if (lines > 0) return true;
    Put("<p>");
    Put(noneSentence);
    Put("</p>\n");
    return false;
}

// A table of the summary up to its rows, with these column heads.
void ReportWriter::OpenSumTable(std::string_view id, std::initializer_list<std::string_view> heads) {
    Put("<table class=\"sum\" id=\"");
    Put(id);
    Put("\">\n<thead><tr>");
    for (const std::string_view head : heads) {
        Put("<th>");
        Put(head);
        Put("</th>");
    }
    Put("</tr></thead>\n<tbody>\n");
}

void ReportWriter::CloseSumTable() { Put("</tbody>\n</table>\n"); }

void ReportWriter::PutNameFact(std::string_view name, std::string_view value) {
    Put("<tr><th>");
    Put(name);
    Put("</th><td class=\"mono\">");
    PutText(value);
    Put("</td></tr>\n");
}

void ReportWriter::PutCountFact(std::string_view name, std::string_view id, std::uint64_t count) {
    Put("<tr><th>");
    Put(name);
    Put("</th><td id=\"");
    Put(id);
    Put("\">");
    PutCount(count);
    Put("</td></tr>\n");
}

// What was translated, with which options, and the counts of lines.
void ReportWriter::WriteFacts() {
    Put("<table class=\"facts\">\n");
    PutNameFact("Input", heading_.inputName);
    PutNameFact("Output", heading_.outputName);
    // An empty options string is shown as "none" rather than as an empty cell.
    PutNameFact("Options", heading_.options.empty() ? "none" : std::string_view(heading_.options));
    PutCountFact("Source lines", "lines", lines_);
    PutCountFact("Faulty lines", "faulty", faultyLines_);
    PutCountFact("Lines with a word left as written", "wordlines", wordLines_);
    // The cut row appears only when some line was cut.
    if (cutLines_ > 0) PutCountFact("Lines longer than 254 characters, cut", "cutlines", cutLines_);
    Put("</table>\n");
}

void ReportWriter::WriteLinesByKind() {
    OpenSumTable("kinds", {"Lines by kind", "Lines"});
    for (const KindRow& row : kKindRows) {
        Put("<tr><td>");
        Put(row.name);
        Put("</td><td class=\"c\">");
        PutCount(kinds_[static_cast<size_t>(row.kind)]);
        Put("</td></tr>\n");
    }
    CloseSumTable();
}

// A row for each code that marks a line, in the fault table's order, then
// one for any other code: the code links to its first line, and every
// faulty line is listed.
void ReportWriter::WriteFaultsByCode() {
    // A row for every entry of codes_ that has at least one line; a row at or past kFaultCount is
    // the entry for any other code and takes FaultText(0) as its text.
    if (!PutPartHeading("Faulty lines by code", faultyLines_, "No line is faulty.")) return;
    OpenSumTable("faults", {"Code", "Fault", "Lines", "Every faulty line"});
    for (size_t row = 0; row < codes_.size(); ++row) {
        const CodeTally& tally = codes_[row];
        if (tally.lines == 0) continue;
        const bool known = row < kFaultCount;
        Put("<tr><td>");
        Put(kFaultMark);
        Put(" <a href=\"#L");
        PutCount(tally.first);
        Put("\">");
        if (known) {
            PutCount(static_cast<std::uint64_t>(kFaults[row].code));
        } else {
            Put("other");
        }
        Put("</a></td><td>");
        Put(known ? kFaults[row].text : FaultText(0));
        Put("</td><td class=\"c\">");
        PutCount(tally.lines);
        Put("</td><td>");
        // Appends this code's ", "-separated links into the cell. The stream was opened at the
        // code's first fault.
        tally.links->CopyTo(page_);
        Put("</td></tr>\n");
    }
    CloseSumTable();
}

// The words most often left first, then in the order first seen; each with
// links to its first lines, and a note when there were more words than
// the table holds.
void ReportWriter::WriteWordsLeft() {
    // wordLines_ also counts lines whose word went untracked, so the table is shown even when its
    // rows cover only some of those lines.
    if (!PutPartHeading("Words left as written", wordLines_, "Every word in a mnemonic's place was translated."))
        return;
    // Pointers into the map stay valid since it is not changed while they are sorted. Ties in
    // count go to the earlier word: counts C 5, B 3 (order 1), A 3 (order 2) list as C, B, A.
    std::vector<const WordEntry*> listed;
    listed.reserve(words_.size());
    for (const WordEntry& entry : words_) listed.push_back(&entry);
    std::sort(listed.begin(), listed.end(), [](const WordEntry* a, const WordEntry* b) {
        if (a->second.count != b->second.count) return a->second.count > b->second.count;
        return a->second.order < b->second.order;
    });
    Put("<p>Words in a mnemonic's place that are no uPD7508 mnemonic. Their lines are copied as "
        "written, and their rows are marked ");
    Put(kWordMark);
    Put(".</p>\n");
    OpenSumTable("words", {"Word", "Lines", "Where"});
    for (const WordEntry* entry : listed) WriteWordRow(entry->first, entry->second);
    CloseSumTable();
    if (untrackedWordLines_ > 0) {
        Put("<p class=\"cap\" id=\"wordcap\">More than ");
        PutCount(kMaxWords);
        Put(" different words are left as written; ");
        PutCount(untrackedWordLines_);
        Put(" lines hold words not listed here. Their rows are marked all the same.</p>\n");
    }
}

void ReportWriter::WriteWordRow(std::string_view word, const WordTally& tally) {
    Put("<tr><td class=\"mono\">");
    PutText(word);
    Put("</td><td class=\"c\">");
    PutCount(tally.count);
    Put("</td><td>");
    // The links shown are the lines kept in tally.lines; any beyond them are only counted.
    const size_t shown = std::min<std::uint64_t>(tally.count, kLinesPerWord);
    for (size_t i = 0; i < shown; ++i) {
        if (i > 0) Put(", ");
        PutLink(tally.lines[i]);
    }
    if (tally.count > shown) {
        Put(" <span class=\"cap\">and ");
        PutCount(tally.count - shown);
        Put(" more</span>");
    }
    Put("</td></tr>\n");
}

// The sample rows carry the same classes as real rows (f, w, x), so the legend shows the real
// colours, edges and marks.
void ReportWriter::WriteLegend() {
    Put("<h2>Legend</h2>\n<table class=\"sum lines\" id=\"legend\">\n<colgroup><col class=\"n\"><col></colgroup>\n"
        "<tbody>\n<tr class=\"f\"><th>12<span class=\"mk\">");
    Put(kFaultMark);
    Put("</span></th><td>A faulty line: orange, a solid edge and ");
    Put(kFaultMark);
    Put(". Under its CALM lines stand the marker line, with the caret under the faulty character, "
        "and the fault.</td></tr>\n<tr class=\"w\"><th>12<span class=\"mk\">");
    Put(kWordMark);
    Put("</span></th><td>A line with a word left as written, or longer than 254 characters and cut: "
        "lavender, a double edge and ");
    Put(kWordMark);
    Put(".</td></tr>\n<tr><th></th><td><span class=\"x\">\\xE9</span> A byte shown as its value in hex: a control "
        "byte, a byte above 127 that is not part of a UTF-8 character, or a byte of a character that would be "
        "invisible or sit on another one (zero-width and format characters, combining marks, spaces other than the "
        "blank). Tabs stop at every eighth column in both columns. A line number links to its row.</td></tr>\n"
        "</tbody>\n</table>\n");
}

// Loose output written after the last line is flushed into rows_ first so that it reaches the
// page. rows_ is copied last; with the memory sinks that copy only records the page's size
// (LeftAt), and the rows stay in the caller's string.
void ReportWriter::Finish() {
    FlushLooseOutput();
    WriteHead();
    WriteSummary();
    WriteLegend();
    Put("<h2>Lines</h2>\n<table class=\"lines\" id=\"rows\">\n<colgroup><col class=\"n\"><col><col></colgroup>\n"
        "<thead><tr><th>Line</th><th>NEC source</th><th>CALM output</th></tr></thead>\n<tbody>\n");
    rows_->CopyTo(page_);
    Put("</tbody>\n</table>\n</body>\n</html>\n");
}

}  // namespace zibrotan
