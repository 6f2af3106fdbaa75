#include "driver/line_reader.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zibrotan {

namespace {

bool IsLineStop(char c) { return c == '\r' || c == '\n' || c == kCtrlZ; }

// The first CR, LF or Ctrl-Z in [p, end), or end. Sixteen bytes at a time
// where the processor allows: this scan touches every byte of the input.
const char* FindLineStop(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i ctrlZ = _mm_set1_epi8(kCtrlZ);
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)),
                                          _mm_cmpeq_epi8(block, ctrlZ));
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p != end && !IsLineStop(*p)) ++p;
    return p;
}

}  // namespace

bool LineReader::Fill() {
    if (pos_ < length_) return true;
    if (ended_) return false;
    pos_ = 0;
    length_ = source_.Read(buffer_, sizeof buffer_);
    if (length_ == 0) ended_ = true;
    return length_ != 0;
}


std::string_view LineReader::ReadLine() {
    // Most lines lie wholly in the block, line end included: they are handed
    // out in place. A line that runs over the block's end is collected.
    if (Fill()) {
        const char* start = buffer_ + pos_;
        const char* end = buffer_ + length_;
        const char* stop = FindLineStop(start, end);
        if (stop != end && !(*stop == '\r' && stop + 1 == end)) {
            const size_t run = static_cast<size_t>(stop - start);
            pos_ += run;
            if (*stop != kCtrlZ) {  // a Ctrl-Z ends the input; AtEnd sees it
                ++pos_;
                if (*stop == '\r' && stop[1] == '\n') ++pos_;
            }
            return {start, run < kMaxLine ? run : kMaxLine};
        }
    }
    size_t kept = 0;
    while (Fill()) {
        const char* start = buffer_ + pos_;
        const char* end = buffer_ + length_;
        const char* stop = FindLineStop(start, end);
        const size_t run = static_cast<size_t>(stop - start);
        const size_t take = run < kMaxLine - kept ? run : kMaxLine - kept;
        std::memcpy(line_ + kept, start, take);
        kept += take;
        pos_ += run;
        if (stop == end) continue;   // the line goes on in the next block
        if (*stop == kCtrlZ) break;  // ends the input; left for AtEnd to see
        ++pos_;
        if (*stop == '\r' && Fill() && buffer_[pos_] == '\n') ++pos_;
        break;
    }
    return {line_, kept};
}

}  // namespace zibrotan
