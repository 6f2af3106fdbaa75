// The option sets after the first, checked by a build of the core and of the
// checks that the fuzzer does not trace (see CMakeLists.txt). This library
// makes this one function visible; every other function in it, the core's
// and the standard library's inline ones included, is its own copy, bound
// within it.
#include "fuzz/untraced_variants.h"

extern "C" [[gnu::visibility("default")]] void ZibrotanCheckUntracedVariant(const ZibrotanVariantCall* call) {
    *call->failure = zibrotan::fuzzing::CheckVariant(call->bytes, *call->lines, call->variant, *call->run);
}
