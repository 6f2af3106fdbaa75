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

#include "fuzz/translation_invariants.h"
#include "fuzz/untraced_variants.h"

namespace {

std::string CheckVariantTracingTheFirst(std::string_view bytes, const std::vector<std::string_view>& lines, size_t v,
                                        zibrotan::fuzzing::Run& run) {
    if (v == 0) return zibrotan::fuzzing::CheckVariant(bytes, lines, v, run);
    std::string failure;
    const ZibrotanVariantCall call{bytes, &lines, v, &run, &failure};
    ZibrotanCheckUntracedVariant(&call);
    return failure;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string failure =
        zibrotan::fuzzing::CheckAllInvariants({reinterpret_cast<const char*>(data), size}, CheckVariantTracingTheFirst);
    if (!failure.empty()) {
        std::fprintf(stderr, "Broken invariant: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
