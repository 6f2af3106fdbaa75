// The one entry into the untraced build of the core and the checks: a plain
// function, so that nothing of either build's code has to be shared to call it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/translation_invariants.h"

struct ZibrotanVariantCall {
    std::string_view bytes;
    const std::vector<std::string_view>* lines;
    size_t variant;
    zibrotan::fuzzing::Run* run;
    std::string* failure;
};

// CheckVariant of the untraced build.
extern "C" void ZibrotanCheckUntracedVariant(const ZibrotanVariantCall* call);
