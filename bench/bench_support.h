// In-memory console, output and source for timing the core without files.
// The output sink copies every byte into a 64 KiB block as the file sink
// does, but hands the full block to nobody: the copy is paid, the write is not.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "translation/line_reader.h"
#include "translation/memory_source.h"
#include "core/sinks.h"

namespace zibrotan::bench {

class CountingConsole : public ConsoleSink {
public:
    std::uint64_t bytes = 0;
    void Write(std::string_view text) override {
        bytes += text.size();
        if (!text.empty()) atLineStart_ = text.back() == '\n';
    }
    void WriteLineEnd() override {
        ++bytes;
        atLineStart_ = true;
    }
    void Flush() override {}
    bool AtLineStart() const override { return atLineStart_; }

private:
    bool atLineStart_ = true;
};

class BlockOutput : public OutputSink {
public:
    std::uint64_t bytes = 0;
    void Write(std::string_view text) override {
        while (!text.empty()) {
            if (used_ == sizeof block_) {
                bytes += used_;
                used_ = 0;
            }
            const size_t take = text.size() < sizeof block_ - used_ ? text.size() : sizeof block_ - used_;
            std::memcpy(block_ + used_, text.data(), take);
            used_ += take;
            text.remove_prefix(take);
        }
    }
    void EndLine() override { Write("\r\n"); }
    // All bytes written so far; the block is emptied.
    std::uint64_t Total() {
        bytes += used_;
        used_ = 0;
        return bytes;
    }
    const char* Block() const { return block_; }

private:
    size_t used_ = 0;
    char block_[1 << 16];
};


}  // namespace zibrotan::bench
