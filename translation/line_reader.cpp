#include "translation/line_reader.h"

#include <cstring>

#include "scanner/short_string.h"

namespace zibrotan {

bool LineReader::Fill() {
    if (pos_ < length_) return true;
    if (ended_) return false;
    pos_ = 0;
    length_ = source_.Read(buffer_, kBlockSize);
    EndBlock();
    if (length_ == 0) ended_ = true;
    return length_ != 0;
}

void LineReader::EndBlock() {
#if defined(ZIBROTAN_SSE2)
    // A 16-byte read from up to the stop takes in the 15 bytes after it:
    // they are given a value, so that no scan reads an unset byte.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer_ + length_), _mm_setzero_si128());
#endif
    // A line stop after the data ends every scan for one inside the block.
    buffer_[length_] = '\n';
}

bool LineReader::SkipLeadingMark(std::string_view mark) {
    if (pos_ != 0) return false;  // not at the start
    // A source may hand out its first bytes one at a time: read until the
    // mark's length is there or the data ends.
    while (length_ < mark.size() && !ended_) {
        const size_t got = source_.Read(buffer_ + length_, kBlockSize - length_);
        if (got == 0) ended_ = true;
        length_ += got;
    }
    EndBlock();
    if (!std::string_view(buffer_, length_).starts_with(mark)) return false;
    pos_ = mark.size();
    return true;
}

std::string_view LineReader::ReadLineAcrossBlocks() {
    // A line that runs over the block's end is collected; so is one whose
    // CR ends the block, since an LF may begin the next.
    if (Fill()) {
        const char* start = buffer_ + pos_;
        const char* end = buffer_ + length_;
        const char* stop = FindLineStop(start);
        if (stop != end && !(*stop == '\r' && stop + 1 == end)) return HandOutInPlace(start, stop);
    }
    size_t kept = 0;
    while (Fill()) {
        const char* start = buffer_ + pos_;
        const char* end = buffer_ + length_;
        const char* stop = FindLineStop(start);
        const size_t run = static_cast<size_t>(stop - start);
        const size_t take = run < kMaxLine - kept ? run : kMaxLine - kept;
        // Pieces are mostly short here (a source that hands out a few bytes
        // at a time): copied without a call.
        detail::CopyBytes(line_ + kept, start, take);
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
