// libFuzzer target: arbitrary bytes as a source file, translated with and
// without "/N" and "/D". Beyond crashes and sanitizer reports, any broken
// invariant of the translation is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/translation_invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string failure = zibrotan::fuzzing::CheckAllInvariants({reinterpret_cast<const char*>(data), size});
    if (!failure.empty()) {
        std::fprintf(stderr, "Broken invariant: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
