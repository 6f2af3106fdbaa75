// Properties that every translation has, whatever bytes it is given. The
// fuzz target checks them on every input; the regression tests replay the
// seed corpus and past findings through the same checks.
//
// The bytes are framed into lines once, without the reader. Each option set
// is translated once. Without "/D" the whole input goes through the line
// reader, which must hand over exactly the framed lines, and each line's
// share of the output and of the console is checked on its own. With "/D"
// the reader is checked on its own, and the framed lines are then given one
// by one. "/D" changes the console only: its output, each line's share of it
// and the fault counts must equal those of the same options without "/D",
// byte for byte, and each line's share of its console must be the echo of
// the line followed by the fault report the run without "/D" showed for it.
// So the checks of each line made without "/D" hold with it too. One run
// under "/D" writes its output through a sink that lends room in its block,
// as the program's output file does, so the lines copied straight into that
// room are compared with the same lines written through a plain sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zibrotan::fuzzing {

// The lines the reader must deliver: a UTF-8 mark at the start is passed
// over; a line ends at CR, CR LF or a lone LF;
// a Ctrl-Z or the end of the data ends the input, so a line is read only
// while neither stands next; of a longer line the first 255 characters are
// kept. lines is set to them.
void FrameLines(std::string_view bytes, std::vector<std::string_view>& lines);

// Where one source line's share of the output and of the console ends, and
// where its fault report begins on the console (after the progress star and
// the line end that stars need, if any; at the end when it has none).
struct LineShare {
    size_t outEnd;
    size_t conEnd;
    size_t reportStart;
    std::uint64_t errors;  // faulty lines counted up to and including this one
};

// What one option set wrote for the bytes, and where each line's share ends.
struct Run {
    std::string output;
    std::string console;
    std::vector<LineShare> shares;
    std::uint64_t lines = 0;
    std::uint64_t errors = 0;
};

// The option sets, each with the pieces the reader is given the bytes in and
// its output sink; the first is without options, in one read.
inline constexpr size_t kVariantCount = 4;

// Translates the bytes, framed into lines, with option set v, into run, and
// checks what holds of that run on its own; empty when all holds, else what
// broke.
std::string CheckVariant(std::string_view bytes, const std::vector<std::string_view>& lines, size_t v, Run& run);
using VariantCheck = std::string (*)(std::string_view bytes, const std::vector<std::string_view>& lines, size_t v,
                                     Run& run);

// Every option set over the bytes, each through check, and each run under
// "/D" against its pair; empty when all holds, else what broke.
std::string CheckAllInvariants(std::string_view bytes, VariantCheck check = CheckVariant);

}  // namespace zibrotan::fuzzing
