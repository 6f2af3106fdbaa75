// The page's entry into the core: one call translates a source held in
// memory, with the options the command has, and hands back everything the
// command would write (the CALM bytes, the console text, the diagnostics and
// the review page). Plain C functions, so that the page's script can call
// them with numbers and byte pointers alone.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/memory_sinks.h"
#include "report/html_text.h"
#include "report/memory_byte_sinks.h"
#include "session/session.h"
#include "translation/memory_source.h"
#include "translation/source_encoding.h"

namespace zibrotan::web {

// Everything one translation wrote, kept until the page has copied it out.
struct Result {
    std::string texts[6];  // output, console, diagnostics, review less its rows, the rows, the output as edited
    size_t rowsAt = 0;     // where the rows stand in the review
    std::vector<std::uint32_t> rowStarts;  // made by zibrotan_row_starts
    std::uint64_t lines = 0;
    std::uint64_t errors = 0;
    std::string refusal;  // why the source was not translated, in the command's words
};

}  // namespace zibrotan::web

using zibrotan::web::Result;

namespace {

// The character cells a byte takes in the review at most, by the page's
// own rule.
constexpr std::uint64_t CellsOf(unsigned char b) { return static_cast<std::uint64_t>(zibrotan::MostColumnsOf(b)); }

// Whether size bytes at a and b are the same, compared eight at a time.
bool SameBytes(const char* a, const char* b, size_t size) {
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return false;
    }
    for (; i < size; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

}  // namespace

extern "C" {

// The flags of zibrotan_translate.
enum : int {
    kNoDataSize = 1,  // "/N"
    kNoWarnings = 2,  // "-w"
};

// Translates size bytes of source. inputName and outputName (UTF-8, ending
// in NUL) are what the diagnostics and the review call the two files. The
// result belongs to the caller until zibrotan_release.
__attribute__((used)) Result* zibrotan_translate(const char* source, size_t size, const char* inputName,
                                                 const char* outputName, int flags) {
    using namespace zibrotan;
    auto result = std::make_unique<Result>();
    // A source in UTF-16 or UTF-32 is refused as the command refuses it,
    // never translated into nonsense.
    if (const std::string_view encoding = UnreadableEncoding({source, std::min(size, kLongestMark)});
        !encoding.empty()) {
        result->refusal = "cannot translate '" + std::string(inputName) + "': " + UnreadableEncodingAdvice(encoding);
        return result.release();
    }
    std::string& output = result->texts[0];
    output.reserve(size + size / 4 + 64);
    result->texts[3].reserve(65536);
    // The review's rows are about five times the source: they get room at
    // once, so that they are not copied as they grow, and they stay where
    // they are written. Room reserved and not written costs no memory the
    // machine has to provide, only address space.
    result->texts[4].reserve(size * 6 + 65536);
    MemoryConsole console(result->texts[1]);
    MemoryConsole errors(result->texts[2]);
    MemoryOutput file(output);
    MemoryByteSink page(result->texts[3]);
    MemoryScratchFactory scratch(result->texts[4], page);

    Options options;
    options.NoDataSize = (flags & kNoDataSize) != 0;
    const bool warnings = (flags & kNoWarnings) == 0;
    // The options in force, as the command's page names them.
    std::string shownOptions;
    if (options.NoDataSize) shownOptions = "--no-data-size";
    if (!warnings) shownOptions += shownOptions.empty() ? "--no-warnings" : " --no-warnings";

    Session session(console, errors, file, options, {inputName, false, warnings, false},
                    PageTarget{page, scratch, {inputName, outputName, shownOptions}});
    MemorySource bytes({source, size});
    session.Translate(bytes);
    session.FinishPage();
    result->rowsAt = page.LeftAt();

    result->lines = session.LineCount();
    result->errors = session.ErrorCount();
    return result.release();
}

// Text 0 is the CALM output, 1 the console text, 2 the diagnostics, one a
// line, 3 the review page less its rows, 4 the rows, which stand in the
// page at zibrotan_rows_at, 5 the output as edited (once
// zibrotan_editor_text made it).
__attribute__((used)) const char* zibrotan_text(const Result* result, int which) { return result->texts[which].data(); }
__attribute__((used)) size_t zibrotan_text_size(const Result* result, int which) { return result->texts[which].size(); }

__attribute__((used)) double zibrotan_rows_at(const Result* result) { return static_cast<double>(result->rowsAt); }

// The output's shape, in one pass that writes nothing: its widest line, in
// character cells (CellsOf); whether a byte from 0x80 to 0x9F is in it (a
// one-character-a-byte output then cannot be decoded the fast way); and
// whether every CR and LF in it is one of a CR LF (its lines can then be
// split on CR LF alone). Returns four times the
// widest line, plus two for such a byte, plus one for CR LF alone. Done here
// rather than in the page's script, where a pass over every byte took
// several times longer.
__attribute__((used)) double zibrotan_output_shape(const Result* result) {
    const std::string& output = result->texts[0];
    std::uint64_t widest = 0;
    std::uint64_t width = 0;
    bool c1 = false;
    bool crLfAlone = true;
    const size_t end = output.size();
    for (size_t i = 0; i < end; ++i) {
        const auto b = static_cast<unsigned char>(output[i]);
        if (b == '\r' || b == '\n') {
            widest = std::max(widest, width);
            width = 0;
            if (b == '\r' && i + 1 < end && output[i + 1] == '\n') {
                ++i;
            } else {
                crLfAlone = false;
            }
        } else {
            width += CellsOf(b);
            c1 = c1 || (b >= 0x80 && b <= 0x9f);
        }
    }
    widest = std::max(widest, width);
    return static_cast<double>(widest * 4 + (c1 ? 2 : 0) + (crLfAlone ? 1 : 0));
}

// Makes text 5, the output as the page's editor holds it: each CR LF one
// LF. The page compares it with the one before to find what an edit changed.
__attribute__((used)) void zibrotan_editor_text(Result* result) {
    const std::string& output = result->texts[0];
    std::string& text = result->texts[5];
    text.resize(output.size());
    size_t size = 0;
    const size_t end = output.size();
    for (size_t i = 0; i < end; ++i) {
        if (output[i] == '\r' && i + 1 < end && output[i + 1] == '\n') continue;
        text[size++] = output[i];
    }
    text.resize(size);
}

// The source's widest line, cells counted as for the output: a line ends at
// any CR or LF, as the translator's and the editor's lines do.
__attribute__((used)) double zibrotan_source_lines(const unsigned char* bytes, size_t size) {
    std::uint64_t widest = 0;
    std::uint64_t width = 0;
    for (size_t i = 0; i < size; ++i) {
        const unsigned char b = bytes[i];
        if (b == '\n' || b == '\r') {
            widest = std::max(widest, width);
            width = 0;
        } else {
            width += CellsOf(b);
        }
    }
    widest = std::max(widest, width);
    return static_cast<double>(widest);
}

// Where each of the review's rows starts in text 4, and where the last ends:
// a row ends at a line end after "</tr>" (line ends are fewer than tags).
// Returns the number of rows; the starts are at zibrotan_row_starts_at.
__attribute__((used)) double zibrotan_row_starts(Result* result) {
    const std::string& rows = result->texts[4];
    std::vector<std::uint32_t>& starts = result->rowStarts;
    starts.assign(1, 0);
    constexpr std::string_view kRowEnd = "</tr>";
    const char* const begin = rows.data();
    const char* const end = begin + rows.size();
    for (const char* at = begin; (at = static_cast<const char*>(std::memchr(at, '\n', end - at))) != nullptr; ++at) {
        const auto offset = static_cast<size_t>(at - begin);
        if (offset >= kRowEnd.size() && std::string_view(at - kRowEnd.size(), kRowEnd.size()) == kRowEnd) {
            starts.push_back(static_cast<std::uint32_t>(offset + 1));
        }
    }
    return static_cast<double>(starts.size() - 1);
}
__attribute__((used)) const std::uint32_t* zibrotan_row_starts_at(const Result* result) {
    return result->rowStarts.data();
}

// The first row from row from on that differs between the reviews of two
// runs, or the rows of the shorter review if none does (both runs' row
// starts made by zibrotan_row_starts). The page is sent only the rows that
// changed since the review it shows; a key pressed in a large source
// changes few of them.
__attribute__((used)) double zibrotan_changed_row(const Result* before, const Result* now, double from) {
    const std::vector<std::uint32_t>& a = before->rowStarts;
    const std::vector<std::uint32_t>& b = now->rowStarts;
    const size_t count = std::min(a.size(), b.size()) - 1;
    const char* const aRows = before->texts[4].data();
    const char* const bRows = now->texts[4].data();
    for (auto row = static_cast<size_t>(from); row < count; ++row) {
        const size_t size = a[row + 1] - a[row];
        if (size != b[row + 1] - b[row] || !SameBytes(aRows + a[row], bRows + b[row], size)) {
            return static_cast<double>(row);
        }
    }
    return static_cast<double>(count);
}

// Source lines and faulty lines; both fit a double exactly.
__attribute__((used)) double zibrotan_lines(const Result* result) { return static_cast<double>(result->lines); }
__attribute__((used)) double zibrotan_errors(const Result* result) { return static_cast<double>(result->errors); }

// Why the source was refused (UTF-8), or empty when it was translated.
__attribute__((used)) const char* zibrotan_refusal(const Result* result) { return result->refusal.data(); }
__attribute__((used)) size_t zibrotan_refusal_size(const Result* result) { return result->refusal.size(); }

__attribute__((used)) void zibrotan_release(Result* result) { delete result; }

}  // extern "C"
