// The console and the output kept in strings the caller owns: for a front-end
// that works in memory (the browser page), the tests and the fuzz checks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/sinks.h"

namespace zibrotan {

class TextConsole : public ConsoleSink {
public:
    explicit TextConsole(std::string& text) : text_(text) {}
    TextConsole(const TextConsole&) = delete;
    TextConsole& operator=(const TextConsole&) = delete;
    void Write(std::string_view t) override { text_ += t; }
    void WriteLineEnd() override { text_ += '\n'; }
    void Flush() override {}
    bool AtLineStart() const override { return text_.empty() || text_.back() == '\n'; }
    std::uint64_t BytesWritten() const override { return text_.size(); }

private:
    std::string& text_;
};

// CALM lines end in CR LF, as in the file the command writes.
class TextOutput : public OutputSink {
public:
    explicit TextOutput(std::string& text) : text_(text) {}
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;
    void Write(std::string_view t) override { text_ += t; }
    void EndLine() override { text_ += "\r\n"; }

private:
    std::string& text_;
};

}  // namespace zibrotan
