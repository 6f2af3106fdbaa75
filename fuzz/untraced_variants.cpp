// The invariant checks over a second build of the translation core, one
// whose comparisons the fuzzer does not trace (see CMakeLists.txt). This file
// is compiled with the core's namespace renamed, so "zibrotan" below names
// that second build; only standard types cross to the fuzz target.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/translation_invariants.h"

namespace untraced_core {

std::string CheckVariant(std::string_view bytes, size_t v, std::string& output, std::uint64_t& errors) {
    return zibrotan::fuzzing::CheckVariant(bytes, v, output, errors);
}

}  // namespace untraced_core
