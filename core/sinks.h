// What the translation core writes to: the console and the CALM output
// file. The command writes them to real files, the page and the tests keep
// the text in memory (memory_sinks.h). The core knows no file name, terminal
// or page.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "scanner/short_string.h"

namespace zibrotan {

class ConsoleSink {
public:
    virtual ~ConsoleSink() = default;
    virtual void Write(std::string_view text) = 0;
    virtual void WriteLineEnd() = 0;
    // Makes what was written appear at once (prompts).
    virtual void Flush() = 0;
    // Makes progress text (the stars) appear soon: a sink may hold it back
    // for a moment, so that a long run does not pay one write for each.
    virtual void FlushProgress() { Flush(); }
    // False while the last text written did not end a line (progress
    // stars): the one record of the console's line, which the core asks too.
    virtual bool AtLineStart() const = 0;
    // How many bytes were written so far: tells whether anything was written
    // between two moments.
    virtual std::uint64_t BytesWritten() const { return 0; }
    // Bytes of the source as read (the echo, a faulty line). A console on a
    // terminal shows its control bytes escaped, so that no source can drive
    // the terminal.
    virtual void WriteSource(std::string_view text) { Write(text); }
    // The caret line under such a line, without its line end (see
    // WriteCaretLine): the caret stays under the faulty character however
    // WriteSource showed the bytes before it.
    virtual void WriteSourceCaret(const LineText& line, int pos, int code);
};

class OutputSink {
public:
    virtual ~OutputSink() = default;
    // A line is written in pieces and ended by EndLine, which writes CR LF.
    virtual void Write(std::string_view text) = 0;
    virtual void EndLine() = 0;
    // A whole line and its end; a sink may do both in one step.
    virtual void WriteLine(std::string_view text) {
        Write(text);
        EndLine();
    }
    // The same, and what the translation loop calls a line: a line that fits
    // in the room a buffering sink lends is copied straight into it, with no
    // call; any other goes through WriteLine.
    ZIBROTAN_ALWAYS_INLINE void PutLine(std::string_view text) {
        if (text.size() + 2 <= static_cast<size_t>(roomEnd_ - room_)) {
            detail::CopyBytes(room_, text.data(), text.size());
            room_ += text.size();
            room_[0] = '\r';
            room_[1] = '\n';
            room_ += 2;
            return;
        }
        WriteLine(text);
    }

    // The same for a line whose buffer can be read 32 bytes past its end, as
    // a ShortString's can: copied in blocks of 32 bytes (one for an empty
    // line too), whose excess the line end and the lines after it overwrite.
    ZIBROTAN_ALWAYS_INLINE void PutPaddedLine(std::string_view text) {
        char* room = room_;
        const size_t size = text.size();
        if (size + 34 <= static_cast<size_t>(roomEnd_ - room)) {
            const char* from = text.data();
            std::memcpy(room, from, 32);
            for (size_t at = 32; at < size; at += 32) std::memcpy(room + at, from + at, 32);
            room[size] = '\r';
            room[size + 1] = '\n';
            room_ = room + size + 2;
            return;
        }
        WriteLine(text);
    }

protected:
    // The free part of the sink's block, filled by PutLine; a sink that lends
    // no room leaves both null.
    char* room_ = nullptr;
    char* roomEnd_ = nullptr;
};

}  // namespace zibrotan
