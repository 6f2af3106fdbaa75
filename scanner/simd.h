// Where the processor offers SSE2, the scans read sixteen bytes at a time;
// everywhere else, and in a build configured with ZIBROTAN_PORTABLE, they
// take the portable path, which includes no processor's header at all.
#pragma once

#if defined(__SSE2__) && !defined(ZIBROTAN_PORTABLE)
#define ZIBROTAN_SSE2 1
#include <emmintrin.h>

namespace zibrotan::detail {

// Bytes from lo to hi: the range moved to the bottom of the signed bytes,
// then one comparison.
inline __m128i InRange16(__m128i bytes, char lo, char hi) {
    const __m128i moved = _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
    return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(-128 + (hi - lo) + 1)));
}

inline __m128i Equal16(__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); }

// UpperCase of sixteen bytes: "a" to "z" made upper case, every other byte
// stays.
inline __m128i UpperCase16(__m128i bytes) {
    return _mm_sub_epi8(bytes, _mm_and_si128(InRange16(bytes, 'a', 'z'), _mm_set1_epi8(0x20)));
}

}  // namespace zibrotan::detail

#endif
