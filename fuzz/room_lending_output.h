// An output sink that buffers as the program's output file does: a block of
// its own whose free part is lent to the translation loop, which copies whole
// lines straight into it (OutputSink::PutLine, PutPaddedLine) and may copy up
// to 32 bytes past a line's end while the room lasts. Whatever does not fit
// comes through Write, which moves a full block to the text it was given and
// starts the block again. The block is allocated at exactly its size, so that the
// address sanitizer reports any byte written past the lent room.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/sinks.h"

namespace zibrotan::fuzzing {

class RoomLendingOutput : public OutputSink {
public:
    RoomLendingOutput(std::string& text, size_t blockSize) : text_(text), block_(new char[blockSize]) {
        room_ = block_.get();
        roomEnd_ = room_ + blockSize;
    }
    RoomLendingOutput(const RoomLendingOutput&) = delete;
    RoomLendingOutput& operator=(const RoomLendingOutput&) = delete;

    void Write(std::string_view text) override {
        while (!text.empty()) {
            if (room_ == roomEnd_) MoveBlockToText();
            const size_t room = static_cast<size_t>(roomEnd_ - room_);
            const size_t take = text.size() < room ? text.size() : room;
            std::memcpy(room_, text.data(), take);
            room_ += take;
            text.remove_prefix(take);
        }
    }
    void EndLine() override { Write("\r\n"); }

    // How many bytes were written so far.
    size_t Size() const { return text_.size() + Used(); }
    // Moves what the block holds to the text: then the text holds everything written.
    void Finish() { MoveBlockToText(); }

private:
    size_t Used() const { return static_cast<size_t>(room_ - block_.get()); }
    void MoveBlockToText() {
        text_.append(block_.get(), Used());
        room_ = block_.get();
    }

    std::string& text_;
    std::unique_ptr<char[]> block_;
};

}  // namespace zibrotan::fuzzing
