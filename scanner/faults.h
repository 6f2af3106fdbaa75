// The faults a source line can have, in one table: each code with the words
// that say what its caret points at. The core reports the codes; the
// diagnostics and the review page say their texts, and the page lists them
// in the table's order. Beside the table, the two warnings a line can draw,
// which the diagnostics and the page both say in these words.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace zibrotan {

// The codes by the names the core uses; each has its row in kFaults.
enum ErrorCodes : int {
    ErrQuoteAtLineEnd = 2,
    ErrCommaExpected = 42,
    ErrStatementEndExpected = 46,
};

struct Fault {
    int code;               // what the caret line and the diagnostics show
    std::string_view text;  // what the caret points at
};

inline constexpr Fault kFaults[] = {
    {ErrQuoteAtLineEnd, "quote at the end of the line"},
    {ErrCommaExpected, "comma expected"},
    {ErrStatementEndExpected, "end of statement expected"},
};
inline constexpr size_t kFaultCount = std::size(kFaults);

// The row of code in kFaults; kFaultCount for a code that has none.
constexpr size_t FaultIndex(int code) {
    size_t row = 0;
    while (row < kFaultCount && kFaults[row].code != code) ++row;
    return row;
}

constexpr bool CodesAreDistinct() {
    for (size_t row = 0; row < kFaultCount; ++row) {
        if (FaultIndex(kFaults[row].code) != row) return false;
    }
    return true;
}
static_assert(CodesAreDistinct(), "a code has two rows: the second would never be found");

// The words for code; "fault" for a code that has no row.
constexpr std::string_view FaultText(int code) {
    const size_t row = FaultIndex(code);
    return row < kFaultCount ? kFaults[row].text : "fault";
}

// A line cut at the line buffer's length.
inline constexpr std::string_view kCutText = "line longer than 254 characters; the rest is dropped";
// A word in a mnemonic's place that is no mnemonic: these words follow it,
// in quotes.
inline constexpr std::string_view kWordLeftText = " is not a uPD7508 mnemonic; left as written";

}  // namespace zibrotan
