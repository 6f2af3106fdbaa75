// The invariant checks over a second build of the translation core, one
// whose comparisons the fuzzer does not trace (see CMakeLists.txt). This file
// is compiled with the core's namespace renamed, so "zibrotan" below names
// that second build; only standard types and those of fuzz/variant_run.h
// cross to the fuzz target.
#include <cstdint>
#include <string>
#include <span>
#include <string_view>

#include "fuzz/translation_invariants.h"

namespace untraced_core {

std::string CheckVariant(std::string_view bytes, std::span<const std::string_view> lines, size_t v,
                         fuzz_run::Run& run) {
    return zibrotan::fuzzing::CheckVariant(bytes, lines, v, run);
}

}  // namespace untraced_core
