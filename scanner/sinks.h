// The two narrow interfaces through which the translation core speaks to the
// outside: the console and the CALM output file. The platform layer writes to
// real files; tests collect the text in memory.
#pragma once

#include <string_view>

namespace zibrotan {

class ConsoleSink {
public:
    virtual ~ConsoleSink() = default;
    virtual void Write(std::string_view text) = 0;
    virtual void WriteLineEnd() = 0;
    // Makes what was written appear at once (prompts, progress stars).
    virtual void Flush() = 0;
};

class OutputSink {
public:
    virtual ~OutputSink() = default;
    // A line is written in pieces and ended by EndLine, which writes CR LF.
    virtual void Write(std::string_view text) = 0;
    virtual void EndLine() = 0;
};

}  // namespace zibrotan
