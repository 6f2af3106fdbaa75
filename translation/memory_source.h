// Source bytes held in memory, handed out as a file hands them out: in
// reads of at most the reader's capacity, and of at most `piece` bytes when
// that is given, so that a line end can be made to straddle two reads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "translation/line_reader.h"

namespace zibrotan {

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes, size_t piece = SIZE_MAX) : bytes_(bytes), piece_(piece) {}
    size_t Read(char* buffer, size_t capacity) override {
        const size_t n = std::min(std::min(bytes_.size() - pos_, capacity), piece_);
        // Pieces of one byte make every line end straddle two reads, and
        // come for every byte: one store, not a copy.
        if (n == 1) {
            *buffer = bytes_[pos_];
        } else if (n > 0) {
            std::memcpy(buffer, bytes_.data() + pos_, n);
        }
        pos_ += n;
        return n;
    }

private:
    std::string_view bytes_;
    size_t piece_;
    size_t pos_ = 0;
};

}  // namespace zibrotan
