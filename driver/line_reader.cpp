#include "driver/line_reader.h"

#include <cstring>

namespace zibrotan {

namespace {
constexpr char kCtrlZ = 26;
}

bool LineReader::Fill() {
    if (pos_ < length_) return true;
    if (ended_) return false;
    pos_ = 0;
    length_ = source_.Read(buffer_, sizeof buffer_);
    if (length_ == 0) ended_ = true;
    return length_ != 0;
}

bool LineReader::AtEnd() { return !Fill() || buffer_[pos_] == kCtrlZ; }

std::string_view LineReader::ReadLine() {
    size_t kept = 0;
    while (Fill()) {
        const char* start = buffer_ + pos_;
        const char* end = buffer_ + length_;
        const char* stop = start;
        while (stop != end && *stop != '\r' && *stop != '\n' && *stop != kCtrlZ) ++stop;
        const size_t run = static_cast<size_t>(stop - start);
        const size_t take = run < kMaxLine - kept ? run : kMaxLine - kept;
        std::memcpy(line_ + kept, start, take);
        kept += take;
        pos_ += run;
        if (stop == end) continue;  // the line goes on in the next block
        if (*stop == kCtrlZ) break;  // ends the input; left for AtEnd to see
        ++pos_;
        if (*stop == '\r' && Fill() && buffer_[pos_] == '\n') ++pos_;
        break;
    }
    return {line_, kept};
}

}  // namespace zibrotan
