// libFuzzer target: arbitrary bytes as a source file, translated with and
// without "/N" and "/D". Beyond crashes and sanitizer reports, any broken
// invariant of the translation is a finding.
//
// The run without options goes through the core the fuzzer follows: its
// coverage and comparisons lead the fuzzer to new statements. The other
// option sets pass the same branches and comparisons with other output, so
// they run on a build of the core with the same sanitizers and no coverage,
// whose tracing would cost more than the translation itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <span>
#include <string_view>

#include "fuzz/translation_invariants.h"

namespace untraced_core {
std::string CheckVariant(std::string_view bytes, std::span<const std::string_view> lines, size_t v,
                         fuzz_run::Run& run);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static constexpr zibrotan::fuzzing::VariantCheck kChecks[] = {
        zibrotan::fuzzing::CheckVariant,
        untraced_core::CheckVariant,
        untraced_core::CheckVariant,
        untraced_core::CheckVariant,
    };
    static_assert(
        !zibrotan::fuzzing::kVariants[0].options.EchoInput && !zibrotan::fuzzing::kVariants[0].options.NoDataSize,
        "the traced core runs without options");
    const std::string failure =
        zibrotan::fuzzing::CheckAllInvariants({reinterpret_cast<const char*>(data), size}, kChecks);
    if (!failure.empty()) {
        std::fprintf(stderr, "Broken invariant: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
