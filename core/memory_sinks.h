// The console and the output kept in memory: for a front-end that works in
// memory (the browser page), the tests and the fuzz checks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/sinks.h"

namespace zibrotan {

// Where a sink in memory keeps what it is written: in a string of its own,
// or in one the caller owns (and may reuse from run to run).
class MemoryText {
public:
    MemoryText() : text_(own_) {}
    explicit MemoryText(std::string& text) : text_(text) {}
    MemoryText(const MemoryText&) = delete;
    MemoryText& operator=(const MemoryText&) = delete;

    const std::string& Text() const { return text_; }

protected:
    ~MemoryText() = default;

    std::string own_;
    std::string& text_;
};

class MemoryConsole : public ConsoleSink, public MemoryText {
public:
    using MemoryText::MemoryText;

    void Write(std::string_view t) override { text_ += t; }
    void WriteLineEnd() override { text_ += '\n'; }
    void Flush() override {}
    bool AtLineStart() const override { return text_.empty() || text_.back() == '\n'; }
    std::uint64_t BytesWritten() const override { return text_.size(); }
};

// CALM lines end in CR LF, as in the file the command writes.
class MemoryOutput : public OutputSink, public MemoryText {
public:
    using MemoryText::MemoryText;

    void Write(std::string_view t) override { text_ += t; }
    void EndLine() override { text_ += "\r\n"; }
};

}  // namespace zibrotan
