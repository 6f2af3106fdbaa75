// Reads NEC source lines from a byte stream through one large buffer.
// A line ends at CR, CR LF or a lone LF; a Ctrl-Z or the end of the data
// ends the input. Of a longer line the first 255 characters are kept.
#pragma once

#include <cstddef>
#include <string_view>

#include "scanner/simd.h"

namespace zibrotan {

// Ends the input wherever it stands.
inline constexpr char kCtrlZ = 26;

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to capacity bytes; 0 means the end of the data. A failure is
    // raised by the source itself, never returned as an end.
    virtual size_t Read(char* buffer, size_t capacity) = 0;
};

class LineReader {
public:
    static constexpr size_t kMaxLine = 255;

    explicit LineReader(ByteSource& source) : source_(source) {}

    // At the start of the data only: passes over mark when the data begins
    // with it, and tells whether it did.
    bool SkipLeadingMark(std::string_view mark);

    // True at the end of the data or at a Ctrl-Z.
    bool AtEnd() { return pos_ < length_ ? buffer_[pos_] == kCtrlZ : !Fill() || buffer_[pos_] == kCtrlZ; }
    // The next line without its line end (at most 255 characters); valid
    // until the next call. Only called while !AtEnd().
    std::string_view ReadLine() {
        // Most lines lie wholly in the block with a byte after their line
        // stop: they are handed out in place.
        if (pos_ < length_) {
            const char* start = buffer_ + pos_;
            const char* stop = FindLineStop(start);
            if (stop + 1 < buffer_ + length_) return HandOutInPlace(start, stop);
        }
        return ReadLineAcrossBlocks();
    }

private:
    // The line from start to its stop, handed out where it lies; pos_ moves
    // past its line end. When the stop is a CR, the byte after it must be in
    // the block.
    std::string_view HandOutInPlace(const char* start, const char* stop) {
        const size_t run = static_cast<size_t>(stop - start);
        pos_ += run;
        if (*stop != kCtrlZ) {  // a Ctrl-Z ends the input; AtEnd sees it
            ++pos_;
            if (*stop == '\r' && stop[1] == '\n') ++pos_;
        }
        return {start, run < kMaxLine ? run : kMaxLine};
    }

    bool Fill();  // false at the end of the data
    void EndBlock();
    std::string_view ReadLineAcrossBlocks();

    // The first CR, LF or Ctrl-Z at or after p. The block ends with a line
    // stop (see Fill), so the scan needs no bound; it reads whole 16-byte
    // blocks where the processor allows, the last of them into the slack
    // past the stop.
    static const char* FindLineStop(const char* p) {
#if defined(ZIBROTAN_SSE2)
        // LF and Ctrl-Z differ in bit 4 alone: both are found by one test.
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i notBit4 = _mm_set1_epi8(static_cast<char>(~0x10));
        static_assert((kCtrlZ & ~0x10) == '\n');
        for (;;) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i hits =
                _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(_mm_and_si128(block, notBit4), lf));
            const int mask = _mm_movemask_epi8(hits);
            if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
            p += 16;
        }
#else
        while (*p != '\r' && *p != '\n' && *p != kCtrlZ) ++p;
        return p;
#endif
    }

    ByteSource& source_;
    size_t pos_ = 0;
    size_t length_ = 0;
    bool ended_ = false;
    static constexpr size_t kBlockSize = 1 << 16;

    char line_[kMaxLine];
    // The block read, a line stop after it, and room for a whole 16-byte
    // read from any byte up to that stop. Fill sets the bytes such a read
    // can reach past the stop, so the rest is never read and not cleared.
    char buffer_[kBlockSize + 16];
};

}  // namespace zibrotan
