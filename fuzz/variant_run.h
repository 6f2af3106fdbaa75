// What the check of one option set hands to the checks across option sets.
// Plain types outside the core's namespace: the fuzz target links two builds
// of the core under two names (see CMakeLists.txt), and this is what passes
// between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace fuzz_run {

// Where one source line's share of the output and of the console ends, and
// where its fault report begins on the console (at the end when it has
// none); after the progress star and the line end that stars need, if any.
struct LineShare {
    size_t outEnd;
    size_t conEnd;
    size_t reportStart;
    std::uint64_t errors;  // faulty lines counted up to and including this one
};

// A checked run: valid until the same option set is checked again.
struct Run {
    std::string_view output;
    std::string_view console;
    std::span<const LineShare> shares;
    std::uint64_t errors = 0;
};

// Checks option set v of the input framed into lines; empty when all holds,
// else what broke.
using VariantCheck = std::string (*)(std::string_view bytes, std::span<const std::string_view> lines, size_t v,
                                     Run& run);

}  // namespace fuzz_run
