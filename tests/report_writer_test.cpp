// The review page on strings: hostile bytes escaped, one row per source line
// with the CALM lines it became, marker lines and fault texts under faulty
// rows, the summary's counts and links, and the bounded word table.
#include "report/report_writer.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "report/html_text.h"
#include "report/memory_byte_sinks.h"
#include "session/output_tee.h"
#include "test_support.h"

namespace zibrotan {
namespace {

using testing::StringSource;

// Pairs the whole review page with the CALM output of the same run, so a test can check the page
// and show that writing it leaves the output unchanged.
struct Page {
    std::string html;
    std::string output;  // the CALM output as the file got it
};

// Translates source with its review written to page and scratch; returns
// the CALM output.
std::string Review(const std::string& source, Options options, ByteSink& page, ScratchFactory& scratch,
                   ReportHeading heading = {"IN.ASM", "OUT.CAL", ""}) {
    // The console only collects messages; the tests read the page and the output, not the console.
    MemoryConsole console;
    MemoryOutput output;
    ReportWriter report(page, scratch, std::move(heading));
    // The translator writes into the tee, which hands every output line both to the memory output
    // and to the report, so the returned text is what the output file gets.
    OutputTee tee(output, report);
    StringSource bytes(source);
    LineReader reader(bytes);
    Translator translator(console, tee, options);
    // Besides the lines through the tee, the report is the translator's observer; both must be
    // wired before TranslateFile runs.
    translator.SetObserver(&report);
    translator.TranslateFile(reader);
    // Finish runs once the whole file is translated and before page or scratch are read; the tests
    // read the sinks only after Review returns.
    report.Finish();
    return output.Text();
}

// A fresh sink and scratch factory per call keep each page independent, so two MakePage calls on
// the same source can be compared.
Page MakePage(const std::string& source, Options options = {}) {
    MemoryByteSink page;
    MemoryScratchFactory scratch;
    std::string output = Review(source, options, page, scratch);
    return {page.Text(), std::move(output)};
}

// column is where the text starts on the displayed line, and it sets the tab stops: Html("\tx", 5)
// gives three blanks to reach column 8.
std::string Html(std::string_view bytes, int column = 0) {
    std::string out;
    AppendHtmlText(out, bytes, column);
    return out;
}

// The row of a source line, from its <tr> to its </tr>; "" when it is missing.
std::string Row(const std::string& html, int line) {
    const std::string start = "<tr id=\"L" + std::to_string(line) + "\"";
    const size_t begin = html.find(start);
    if (begin == std::string::npos) return "";
    // The length runs through the "</tr>" but leaves out the newline after it.
    return html.substr(begin, html.find("</tr>\n", begin) + 5 - begin);
}

// The CALM cell of a row: after the row's second <td>, up to the notes.
std::string CalmCell(const std::string& row) {
    // A row reads <tr ...><th>number<td>source<td>CALM, so the first <td> opens the source cell
    // and the second opens the CALM cell.
    size_t at = row.find("<td>");
    at = row.find("<td>", at + 4) + 4;
    // Notes follow the CALM text in a <div>; a row without notes ends at "</tr>", so the cell ends
    // at whichever comes first.
    const size_t end = std::min(row.find("<div", at), row.find("</tr>", at));
    return row.substr(at, end - at);
}

std::vector<std::string> RowIds(const std::string& html) {
    std::vector<std::string> ids;
    // Captures the L-prefixed id of each row in page order; comparing the list checks one row per
    // line, in order, with none extra.
    static const std::regex kRow("<tr id=\"(L[0-9]+)\"");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), kRow); it != std::sregex_iterator(); ++it) {
        ids.push_back((*it)[1]);
    }
    return ids;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Searching on from the end of each match counts occurrences without overlap: "aaaa" holds
    // "aa" twice.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates).
bool ValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4;
        // a continuation byte or 0xF8 to 0xFF as lead gives 0 and fails.
        size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size()) return false;
        // 0x7F >> n keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four.
        unsigned cp = n == 1 ? b : b & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            // Every following byte must be 10xxxxxx and adds six bits; "\xE2\x82x" fails here
            // because 'x' is not a continuation.
            if ((c >> 6) != 2) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Rejects overlong forms and out-of-range values: C0 AF decodes to 0x2F, below 0x80; F4 90
        // 80 80 decodes to 0x110000; ED A0 80 decodes to 0xD800, a surrogate.
        if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += n;
    }
    return true;
}

TEST(ReportHtmlText, EscapesEveryHostileByte) {
    struct Case {
        const char* id;
        std::string bytes;
        std::string html;
    };
    // The tab cases show how columns are counted: "\xE9" shown in hex takes four columns, so the
    // tab after it adds four blanks to reach column 8; é and € take one column each and 中 takes
    // two, so each is followed by six blanks.
    const Case cases[] = {
        {"markup", "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"entities and quotes", "a&b \"c\" 'd'", "a&amp;b &quot;c&quot; &#39;d&#39;"},
        {"NUL in hex", std::string("a\0b", 3), "a<span class=\"x\">\\x00</span>b"},
        {"ESC and DEL", "\x1b\x7f", "<span class=\"x\">\\x1B\\x7F</span>"},
        {"a byte above 127 in hex, neighbours in one span", "f\xFC\xE9r", "f<span class=\"x\">\\xFC\\xE9</span>r"},
        {"shown bytes split by an entity", "\xFF<\x01",
         "<span class=\"x\">\\xFF</span>&lt;<span class=\"x\">\\x01</span>"},
        {"tab to the next eighth column", "ab\tc", "ab      c"},
        {"tab after a wide byte", "\xE9\tc", "<span class=\"x\">\\xE9</span>    c"},
        {"tab after a control byte", "\x01\tc", "<span class=\"x\">\\x01</span>    c"},
        {"tab on a stop", "12345678\tc", "12345678        c"},
        // UTF-8: a well-formed character as itself, one column; anything else in hex.
        {"characters of two, three and four bytes", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a character counts one column before a tab", "\xC3\xA9\xE2\x82\xAC\tc", "\xC3\xA9\xE2\x82\xAC      c"},
        {"a character beside hex bytes", "\xFF\xC3\xA9\xE9",
         "<span class=\"x\">\\xFF</span>\xC3\xA9<span class=\"x\">\\xE9</span>"},
        {"cut short at the end", "\xE2\x82", "<span class=\"x\">\\xE2\\x82</span>"},
        {"cut short by an ASCII byte", "\xE2\x82x", "<span class=\"x\">\\xE2\\x82</span>x"},
        {"overlong form", "\xC0\xAF\xE0\x80\xAF", "<span class=\"x\">\\xC0\\xAF\\xE0\\x80\\xAF</span>"},
        {"surrogate", "\xED\xA0\x80", "<span class=\"x\">\\xED\\xA0\\x80</span>"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "<span class=\"x\">\\xF4\\x90\\x80\\x80</span>"},
        {"a lone continuation byte", "a\x80", "a<span class=\"x\">\\x80</span>"},
        {"C1 control", "\xC2\x85", "<span class=\"x\">\\xC2\\x85</span>"},
        {"right-to-left override", "\xE2\x80\xAEx", "<span class=\"x\">\\xE2\\x80\\xAE</span>x"},
        // What a font draws as nothing, as a blank, or on another character: in hex.
        {"zero-width space",
         "'A\xE2\x80\x8B"
         "B'",
         "&#39;A<span class=\"x\">\\xE2\\x80\\x8B</span>B&#39;"},
        {"byte-order mark inside a line (a format character)", "A\xEF\xBB\xBF",
         "A<span class=\"x\">\\xEF\\xBB\\xBF</span>"},
        {"soft hyphen", "A\xC2\xAD", "A<span class=\"x\">\\xC2\\xAD</span>"},
        {"combining acute accent", "e\xCC\x81", "e<span class=\"x\">\\xCC\\x81</span>"},
        {"enclosing circle", "1\xE2\x83\x9D", "1<span class=\"x\">\\xE2\\x83\\x9D</span>"},
        {"no-break space",
         "A\xC2\xA0"
         "B",
         "A<span class=\"x\">\\xC2\\xA0</span>B"},
        {"ideographic space", "\xE3\x80\x80", "<span class=\"x\">\\xE3\\x80\\x80</span>"},
        {"line separator", "\xE2\x80\xA8", "<span class=\"x\">\\xE2\\x80\\xA8</span>"},
        {"Hangul filler", "\xE3\x85\xA4", "<span class=\"x\">\\xE3\\x85\\xA4</span>"},
        {"private use", "\xEE\x80\x80", "<span class=\"x\">\\xEE\\x80\\x80</span>"},
        {"variation selector", "\xE2\x9D\xA4\xEF\xB8\x8F", "\xE2\x9D\xA4<span class=\"x\">\\xEF\\xB8\\x8F</span>"},
        {"letters, signs and symbols as text", "\xC2\xA9\xCE\xA9\xD0\x96\xE4\xB8\xAD\xC3\x9F",
         "\xC2\xA9\xCE\xA9\xD0\x96\xE4\xB8\xAD\xC3\x9F"},
        {"markup after a character", "\xC3\xA9<b>", "\xC3\xA9&lt;b&gt;"},
        {"a wide character counts two columns before a tab", "\xE4\xB8\xAD\tc", "\xE4\xB8\xAD      c"},
        {"a wide emoji too", "\xF0\x9F\x98\x80\tc", "\xF0\x9F\x98\x80      c"},
    };
    // Every case starts at column 0, so tabs stop at multiples of 8 counted from the case's first
    // byte.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Html(c.bytes), c.html);
    }
    // A column carried over from text before: the tab still stops at 8.
    EXPECT_EQ(Html("\tx", 5), "   x");
}

TEST(ReportHtmlText, NoByteBecomesMarkupOrInvalidText) {
    std::string all;
    // The second copy begins right after 0xFF from the first, so the join between a high byte and
    // NUL is checked as well.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::string html = Html(all + all);
    EXPECT_TRUE(ValidUtf8(html));
    // Without the spans it writes itself, no markup character is left raw,
    // and no control byte other than the blanks of expanded tabs.
    for (const std::string tag : {"<span class=\"x\">", "</span>"}) {
        // Each pass finds the first remaining tag and removes it, until none is left.
        for (size_t at; (at = html.find(tag)) != std::string::npos;) html.erase(at, tag.size());
    }
    for (const char c : html) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c)));
        EXPECT_TRUE(c != '<' && c != '>' && c != '"' && c != '\'');
        // Tab and newline are below 32, so this also shows that every tab was expanded into blanks
        // and no raw line break got through.
        EXPECT_FALSE(static_cast<unsigned char>(c) < 32 || c == 127);
    }
    // The input holds each byte exactly twice, so '&' appears as two entities and NUL and 0x80 as
    // two hex texts each.
    EXPECT_EQ(Count(html, "&amp;"), 2u);
    EXPECT_EQ(Count(html, "\\x80"), 2u);
    EXPECT_EQ(Count(html, "\\x00"), 2u);
}

// Each position of the marker stands for one byte of the marked line and is widened to the columns
// that byte takes on the page: two bytes 0xE9, each shown as four hex characters, put the caret at
// column 8.
TEST(ReportHtmlText, MarkerLineKeepsTheCaretUnderTheMarkedCharacter) {
    struct Case {
        const char* id;
        std::string marker, marked, html;
    };
    // Further worked cases: é and € are five bytes in two columns, so five marker blanks become
    // two; A, a zero-width space shown as twelve hex characters and B give fourteen blanks; past
    // the line's end the marker stays as it is.
    const Case cases[] = {
        {"plain", "   ^ 46", "LAI5 6", "   ^ 46"},
        {"wide bytes before the caret", "  ^ 46", "\xE9\xE9X", "        ^ 46"},
        {"tabs copied from the line", "\t  \t^ 2", "\tA \t'", "                ^ 2"},
        {"past the marked line's end", "     ^ 46", "AB", "     ^ 46"},
        {"a copy line's prefix", "^ \t^ 46", "^ \tX", "^       ^ 46"},
        {"characters of several bytes before the caret", "     ^ 46", "\xC3\xA9\xE2\x82\xACX", "  ^ 46"},
        {"a character, then a tab", "   \t^ 2",
         "\xC3\xA9"
         "A\t'",
         "        ^ 2"},
        {"a combining mark before the caret, shown in hex", "    ^ 46",
         "e\xCC\x81"
         "AX",
         "          ^ 46"},
        {"a wide character before the caret takes two columns", "   ^ 46", "\xE4\xB8\xADX", "  ^ 46"},
        {"a zero-width space before the caret", "     ^ 46",
         "A\xE2\x80\x8B"
         "BX",
         "              ^ 46"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::string html;
        // Appends to html rather than replacing it; the string starts empty in each case.
        AppendMarkerLine(html, c.marker, c.marked);
        EXPECT_EQ(html, c.html);
    }
}

// The title is shown as text, not markup: a byte shown in hex in the page
// is the text "\xFF" there, still escaped as HTML.
TEST(ReportWriter, TitleIsPlainText) {
    MemoryByteSink page;
    MemoryScratchFactory scratch;
    // The input name holds 0xFF and markup, the output name ESC and BEL bytes; none of them may
    // reach the title raw.
    Review("\tNOP\n", {}, page, scratch, {"t\xFF<b>.asm", "o\x1B]0;x\x07.cal", ""});
    const std::string& html = page.Text();
    // The 7 skips "<title>" itself.
    const size_t open = html.find("<title>") + 7;
    EXPECT_EQ(html.substr(open, html.find("</title>") - open),
              "t\\xFF&lt;b&gt;.asm \u2192 o\\x1B]0;x\\x07.cal \u2013 ZIBROTAN review");
    // The heading in the body keeps the hex marked.
    EXPECT_NE(
        html.find("Review of the translation of <span class=\"mono\">t<span class=\"x\">\\xFF</span>&lt;b&gt;.asm"),
        std::string::npos);
}

TEST(ReportWriter, OneRowPerSourceLineWithTheLinesItBecame) {
    const Page page = MakePage(
        "; data\r\n"
        "MSG:\tDB\t1,'ERR',X\t; three lines\r\n"
        "\r\n"
        "\tLAI\t0FH\r\n");
    EXPECT_EQ(RowIds(page.html), (std::vector<std::string>{"L1", "L2", "L3", "L4"}));
    EXPECT_EQ(CalmCell(Row(page.html, 1)), "; data");
    // The CALM lines of one source line share one cell, separated by newlines, with quotes written
    // as entities.
    EXPECT_EQ(CalmCell(Row(page.html, 2)),
              "MSG:    .DATA.8 1\n"
              "        .ASCII  &quot;ERR&quot;\n"
              "        .8      X; three lines");
    EXPECT_EQ(CalmCell(Row(page.html, 3)), "");
    EXPECT_EQ(CalmCell(Row(page.html, 4)), "        MOVE.4  #16&#39;F,A");
    // The source beside it, tabs laid out the same way.
    EXPECT_NE(Row(page.html, 2).find("<td>MSG:    DB      1,&#39;ERR&#39;,X       ; three lines<td>"),
              std::string::npos);
    // The header lines in a row of their own before line 1, and the output
    // exactly as without the page.
    const size_t header = page.html.find(
        "<td><i>written before line 1</i><td>        .PROC   UPD7508\n"
        "        .PROCSET DATASIZE</tr>");
    EXPECT_NE(header, std::string::npos);
    EXPECT_LT(header, page.html.find("<tr id=\"L1\""));
    // Compared with a run without a report, which proves that writing the page does not change the
    // output.
    EXPECT_EQ(page.output,
              testing::TranslateSource("; data\r\nMSG:\tDB\t1,'ERR',X\t; three lines\r\n\r\n\tLAI\t0FH\r\n").output);
}

TEST(ReportWriter, FaultyRowsShowTheMarkerLineAndTheFault) {
    const Page page = MakePage(
        "\tLAI\t5 6\n"
        "\tANP\tPOUT 0EH\n"
        "MSGERR:\tDB\t'IT''S',0\n"
        "\tCSEG\t'\n"
        "\tNOP\n");
    struct Case {
        int line;
        std::string calm;
        std::string note;
    };
    const Case cases[] = {
        {1, "        MOVE.4  #5,A 6\n                     ^ 46", "error 46 at column 8: end of statement expected"},
        {2, "        AND.4   #16&#39;E,$POUT\n                     ^ 42", "error 42 at column 11: comma expected"},
        {3, "MSGERR: .ASCII  &quot;IT&quot;\n^       .8      &#39;S&#39;,0\n^               ^ 46",
         "error 46 at column 16: end of statement expected"},
        {4, "        .APC    0 ; CSEG        &#39;\n                                 ^ 2",
         "error 2 at column 8: quote at the end of the line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string row = Row(page.html, c.line);
        // A faulty row carries class "f" and the ✖ mark right after its line-number link.
        EXPECT_NE(row.find("class=\"f\"><th><a href=\"#L" + std::to_string(c.line) + "\">" + std::to_string(c.line) +
                           "</a><span class=\"mk\">\u2716</span><td>"),
                  std::string::npos)
            << row;
        EXPECT_EQ(CalmCell(row), c.calm);
        EXPECT_NE(row.find("<div class=\"note\">\u2716 " + c.note + "</div>"), std::string::npos) << row;
    }
    // NOP translates without a fault, so its row carries no class and no note.
    const std::string clean = Row(page.html, 5);
    EXPECT_EQ(clean.find("class="), std::string::npos) << clean;
    EXPECT_EQ(clean.find("note"), std::string::npos) << clean;
}

TEST(ReportWriter, SummaryCountsAndLinks) {
    const Page page = MakePage(
        "; kinds\n"     // 1 comment
        "\tLAI\t5 6\n"  // 2 instruction, fault 46
        "\tDB\t1,2\n"   // 3 data list
        "\tORG\t10H\n"  // 4 directive
        "N\tEQU\t5\n"   // 5 symbol definition
        "\tMACRO1\n"    // 6 word left as written
        "\tANP\t3 5\n"  // 7 instruction, fault 42
        "\tmacro1\n"    // 8 another word: words are compared as written
        "\tMACRO1\n"    // 9 the first word again
        "\tXAL\t1\n");  // 10 instruction, fault 46
    EXPECT_NE(page.html.find("<td id=\"lines\">10</td>"), std::string::npos);
    EXPECT_NE(page.html.find("<td id=\"faulty\">3</td>"), std::string::npos);
    EXPECT_NE(page.html.find("<td id=\"wordlines\">3</td>"), std::string::npos);
    // Each code links to its first line and lists every line, in order.
    EXPECT_NE(page.html.find("<tr><td>\u2716 <a href=\"#L7\">42</a></td><td>comma expected</td>"
                             "<td class=\"c\">1</td><td><a href=\"#L7\">7</a></td></tr>"),
              std::string::npos);
    EXPECT_NE(page.html.find("<tr><td>\u2716 <a href=\"#L2\">46</a></td><td>end of statement expected</td>"
                             "<td class=\"c\">2</td><td><a href=\"#L2\">2</a>, <a href=\"#L10\">10</a></td></tr>"),
              std::string::npos);
    // No line here has code 2, so its text must not appear in the summary with a line link.
    EXPECT_EQ(page.html.find(">2</a></td><td>quote at the end"), std::string::npos);
    // Words by how often they occur, each with its lines.
    const size_t first = page.html.find(
        "<tr><td class=\"mono\">MACRO1</td><td class=\"c\">2</td><td>"
        "<a href=\"#L6\">6</a>, <a href=\"#L9\">9</a></td></tr>");
    const size_t second = page.html.find(
        "<tr><td class=\"mono\">macro1</td><td class=\"c\">1</td><td>"
        "<a href=\"#L8\">8</a></td></tr>");
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    // A row with a word left as written carries class "w" and the note that quotes the word.
    EXPECT_NE(Row(page.html, 6).find("class=\"w\""), std::string::npos);
    EXPECT_NE(Row(page.html, 6).find("\u25C6 &#39;MACRO1&#39; is not a uPD7508 mnemonic; left as written."),
              std::string::npos);
    // Every link of the summary points at a row that exists.
    static const std::regex kLink("href=\"#(L[0-9]+)\"");
    // The summary is all the page before the rows' table, whose id is "rows".
    const std::string summary = page.html.substr(0, page.html.find("id=\"rows\""));
    size_t links = 0;
    for (auto it = std::sregex_iterator(summary.begin(), summary.end(), kLink); it != std::sregex_iterator(); ++it) {
        ++links;
        EXPECT_NE(page.html.find("<tr id=\"" + (*it)[1].str() + "\""), std::string::npos) << (*it)[1];
    }
    EXPECT_EQ(links, 2u + 3u + 3u);
    // Lines by kind.
    for (const std::string kind : {"Instructions</td><td class=\"c\">3<", "Data lists (DB, DET)</td><td class=\"c\">1<",
                                   "CSEG, DSEG, BASE)</td><td class=\"c\">1<", "(EQU, SET)</td><td class=\"c\">1<",
                                   "labels alone</td><td class=\"c\">1<", "or no word)</td><td class=\"c\">3<"}) {
        EXPECT_NE(page.html.find(kind), std::string::npos) << kind;
    }
}

TEST(ReportWriter, CutLinesAreMarkedLikeWordsLeftAsWritten) {
    // A line of 304 characters before its newline, past the 254 a line may hold.
    const Page page = MakePage("\tDB\t" + std::string(300, '1') + "\n\tNOP\n");
    const std::string cut = Row(page.html, 1);
    EXPECT_NE(cut.find("class=\"w\"><th><a href=\"#L1\">1</a><span class=\"mk\">\u25C6</span><td>"), std::string::npos)
        << cut;
    EXPECT_NE(cut.find("<div class=\"note\">\u25C6 From column 255: line longer than 254 characters; the rest is "
                       "dropped.</div>"),
              std::string::npos)
        << cut;
    EXPECT_EQ(Row(page.html, 2).find("class="), std::string::npos);
    // The cutlines count appears in the summary only when a line was cut.
    EXPECT_NE(page.html.find("<td id=\"cutlines\">1</td>"), std::string::npos);
    // Without a cut line, the summary does not speak of them.
    EXPECT_EQ(MakePage("\tNOP\n").html.find("cutlines"), std::string::npos);
}

TEST(ReportWriter, WordTableIsBounded) {
    std::string source;
    for (int i = 0; i < 30; ++i) source += "\tOFTEN\n";
    for (size_t i = 0; i < ReportWriter::kMaxWords + 50; ++i) source += "\tW" + std::to_string(i) + "\n";
    const Page page = MakePage(source);
    // The table holds as many words as it may, the most frequent first, with
    // its first lines linked and the rest counted.
    const size_t table = page.html.find("id=\"words\"");
    const std::string words = page.html.substr(table, page.html.find("</table>", table) - table);
    // There are kMaxWords + 51 different words, so 51 of them are left out of the table.
    EXPECT_EQ(Count(words, "<tr><td class=\"mono\">"), ReportWriter::kMaxWords);
    EXPECT_NE(words.find("<tr><td class=\"mono\">OFTEN</td><td class=\"c\">30</td><td><a href=\"#L1\">1</a>, "),
              std::string::npos);
    EXPECT_NE(words.find("<a href=\"#L20\">20</a> <span class=\"cap\">and 10 more</span></td></tr>"),
              std::string::npos);
    EXPECT_EQ(words.find("href=\"#L21\""), std::string::npos);
    // The left-out words are W words of one line each, hence 51 lines.
    EXPECT_NE(page.html.find("id=\"wordcap\">More than 100 different words are left as written; 51 lines hold"),
              std::string::npos);
    // Every such row is marked, listed or not.
    EXPECT_EQ(Count(page.html, " class=\"w\"><th><a href="), 30 + ReportWriter::kMaxWords + 50);
}

// The browser page's engine leaves the rows where they were written and
// has the page note where they stand: put there, they make the same page,
// and the lists of faulty lines, scratches too, are copied as before.
TEST(ReportWriter, RowsLeftInPlaceStandWhereTheyWouldBeCopied) {
    const std::string source = "\tNOP\n\tLAI\t5 6\n\tMACRO1\n\tANP\t3 5\n\tXAL\t1\n";
    std::string head;
    std::string rows;
    // head receives the page without its rows; the rows go to rows through the scratch factory,
    // which is also handed the page sink.
    MemoryByteSink page(head);
    MemoryScratchFactory scratch(rows, page);
    Review(source, {}, page, scratch);
    // LeftAt is the offset in head where the rows belong; the ASSERT stops the test before substr
    // is handed npos and throws.
    ASSERT_NE(page.LeftAt(), std::string::npos);
    EXPECT_EQ(RowIds(rows), (std::vector<std::string>{"L1", "L2", "L3", "L4", "L5"}));
    // Splicing the rows in at that offset must give the very page a plain run writes.
    EXPECT_EQ(head.substr(0, page.LeftAt()) + rows + head.substr(page.LeftAt()), MakePage(source).html);
}

TEST(ReportWriter, BadInputGivesAPage) {
    struct Case {
        const char* id;
        std::string source;
        std::vector<std::string> rows;
    };
    std::string binary;
    for (int b = 0; b < 256; ++b) {
        // Newline, carriage return and byte 26 are left out, so binary + "\n" + binary makes
        // exactly the two rows the case expects.
        if (b != '\n' && b != '\r' && b != 26) binary += static_cast<char>(b);
    }
    const Case cases[] = {
        {"empty file", "", {}},
        {"no line end", "\tNOP", {"L1"}},
        {"binary bytes", binary + "\n" + binary, {"L1", "L2"}},
        {"a line of 300 characters", "; " + std::string(298, 'x') + "\n\tNOP\n", {"L1", "L2"}},
        {"every line faulty", "\tLAI\t1 2\n\tRT X\n\tANP 1 2\n", {"L1", "L2", "L3"}},
        {"markup in the source", "<b>x</b>\t<script>alert('&')</script>\n", {"L1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const Page page = MakePage(c.source);
        // An empty file gives no rows at all, yet the checks below still demand a whole page.
        EXPECT_EQ(RowIds(page.html), c.rows);
        EXPECT_TRUE(ValidUtf8(page.html));
        // Each page must be valid UTF-8, free of NUL, and hold no markup copied from the source,
        // whatever bytes it was given.
        EXPECT_EQ(page.html.find('\0'), std::string::npos);
        EXPECT_EQ(page.html.find("<b>"), std::string::npos);
        EXPECT_EQ(page.html.find("<script"), std::string::npos);
        EXPECT_TRUE(page.html.starts_with("<!DOCTYPE html>\n"));
        EXPECT_TRUE(page.html.ends_with("</tbody>\n</table>\n</body>\n</html>\n"));
    }
    // Two faulty lines give a faulty count of 2, so a page of faulty lines still counts them.
    EXPECT_NE(MakePage("\tLAI\t1 2\n\tRT X\n").html.find("<td id=\"faulty\">2</td>"), std::string::npos);
}

}  // namespace
}  // namespace zibrotan
