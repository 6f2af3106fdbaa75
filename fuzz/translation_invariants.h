// Properties that every translation has, whatever bytes it is given. The
// fuzz target checks them on every input; the regression tests replay the
// seed corpus and past findings through the same checks.
//
// The bytes are framed into lines once, here, without the reader. Each
// option set is translated once. Without "/D" the whole input goes through
// the line reader, which must hand over exactly the framed lines, and each
// line's share of the output and of the console is checked on its own. With
// "/D" the framed lines are given one by one, and the reader is checked on
// its own. "/D" changes the console only: its output, each line's share of
// it and the fault counts must equal those of the same options without
// "/D", byte for byte, and each line's share of its console must be the
// echo of the line followed by the fault report the run without "/D" showed
// for it. So the checks of each line made without "/D" hold with it too.
//
// The fuzz target runs this on every input, so a check costs as much as the
// translation it checks: each option set has its own buffers, reader and
// translator, kept from one input to the next, and nothing is allocated or
// copied between option sets while all holds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "translation/line_reader.h"
#include "translation/translator.h"
#include "fuzz/variant_run.h"

namespace zibrotan::fuzzing {

using fuzz_run::LineShare;

// The checks run on every input beside the traced core, so they search,
// compare and copy in plain loops: std::string_view's searches and
// comparisons would call memchr and memcmp, which the fuzzer intercepts and
// records, or the core's traced copies of the same inline functions; and the
// sanitizer's memcpy costs more than the few bytes most pieces have. Eight
// bytes go at a time, as one access for the sanitizer to check, and what is
// left as two accesses that may overlap: a piece of 2 to 16 bytes takes two.
inline std::uint64_t Load8(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

inline std::uint32_t Load4(const char* p) {
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

inline std::uint16_t Load2(const char* p) {
    std::uint16_t word;
    std::memcpy(&word, p, 2);
    return word;
}

inline bool Same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    const size_t n = a.size();
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8) {
            if (Load8(p + i) != Load8(q + i)) return false;
        }
        return Load8(p + n - 8) == Load8(q + n - 8);
    }
    if (n >= 4) return Load4(p) == Load4(q) && Load4(p + n - 4) == Load4(q + n - 4);
    if (n >= 2) return Load2(p) == Load2(q) && Load2(p + n - 2) == Load2(q + n - 2);
    return n == 0 || *p == *q;
}

// Copies n bytes between places that do not overlap.
inline void CopyBytes(char* to, const char* from, size_t n) {
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8) std::memcpy(to + i, from + i, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        const std::uint32_t head = Load4(from);
        const std::uint32_t tail = Load4(from + n - 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n >= 2) {
        const std::uint16_t head = Load2(from);
        const std::uint16_t tail = Load2(from + n - 2);
        std::memcpy(to, &head, 2);
        std::memcpy(to + n - 2, &tail, 2);
    } else if (n == 1) {
        *to = *from;
    }
}

// Whether some byte of word is the byte that pattern repeats.
inline bool HasByte(std::uint64_t word, std::uint64_t pattern) {
    const std::uint64_t x = word ^ pattern;
    return ((x - 0x0101010101010101u) & ~x & 0x8080808080808080u) != 0;
}

// The first a, b or c in text at or after pos (at most text.size()), else
// text.size().
inline size_t FindAny(std::string_view text, size_t pos, char a, char b, char c) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    const std::uint64_t pa = kOnes * static_cast<unsigned char>(a);
    const std::uint64_t pb = kOnes * static_cast<unsigned char>(b);
    const std::uint64_t pc = kOnes * static_cast<unsigned char>(c);
    while (text.size() - pos >= 8) {
        const std::uint64_t word = Load8(text.data() + pos);
        if (HasByte(word, pa) || HasByte(word, pb) || HasByte(word, pc)) break;
        pos += 8;
    }
    while (pos < text.size() && text[pos] != a && text[pos] != b && text[pos] != c) ++pos;
    return pos;
}

// The first c in text, else text.size().
inline size_t FindChar(std::string_view text, char c) { return FindAny(text, 0, c, c, c); }

// As substr, but clamped instead of throwing.
inline std::string_view Mid(std::string_view text, size_t pos, size_t count = std::string_view::npos) {
    if (pos > text.size()) pos = text.size();
    if (count > text.size() - pos) count = text.size() - pos;
    return {text.data() + pos, count};
}

// A list that keeps its capacity from one run to the next. An entry is added
// in place and set a field at a time: under the address sanitizer a copy of
// a whole entry is a call that checks both ranges, and std::vector's own
// functions are not inlined there.
template <typename T>
class List {
public:
    size_t size() const { return size_; }
    void clear() { size_ = 0; }
    const T& operator[](size_t i) const { return data_[i]; }
    T& operator[](size_t i) { return data_[i]; }
    const T* begin() const { return data_.get(); }
    const T* end() const { return data_.get() + size_; }
    operator std::span<const T>() const { return {data_.get(), size_}; }
    // A new entry at the end, for the caller to set.
    T& Add() {
        if (size_ == capacity_) Grow();
        return data_[size_++];
    }

private:
    void Grow() {
        const size_t capacity = std::max<size_t>(2 * capacity_, 256);
        std::unique_ptr<T[]> data(new T[capacity]);
        std::copy(begin(), end(), data.get());
        data_ = std::move(data);
        capacity_ = capacity;
    }

    std::unique_ptr<T[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// The lines the reader must deliver, framed here without the reader: a line
// ends at CR, CR LF or a lone LF; a Ctrl-Z or the end of the data ends the
// input, so a line is read only while neither stands next; of a longer line
// the first 255 characters are kept.
inline void FrameLines(std::string_view bytes, List<std::string_view>& lines) {
    constexpr char kCtrlZ = 26;
    lines.clear();
    size_t pos = 0;
    while (pos < bytes.size() && bytes[pos] != kCtrlZ) {
        const size_t end = FindAny(bytes, pos, '\r', '\n', kCtrlZ);
        lines.Add() = {bytes.data() + pos, std::min<size_t>(end - pos, LineReader::kMaxLine)};
        pos = end;
        if (pos < bytes.size() && bytes[pos] == '\r') {
            ++pos;
            if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
        } else if (pos < bytes.size() && bytes[pos] == '\n') {
            ++pos;
        }
    }
}

// Control characters as \xNN, so that a report shows blanks, tabs and line
// ends for what they are.
inline std::string Escaped(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u >= 127 || c == '"' || c == '\\') {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

namespace detail {

// Whether text is exactly two lines that each end with LF; if so, first and
// second are set to them.
inline bool SplitTwoLines(std::string_view text, std::string_view& first, std::string_view& second) {
    const size_t end = FindChar(text, '\n');
    if (end == text.size()) return false;
    const size_t secondEnd = end + 1 + FindChar(Mid(text, end + 1), '\n');
    if (secondEnd + 1 != text.size()) return false;
    first = Mid(text, 0, end);
    second = Mid(text, end + 1, secondEnd - end - 1);
    return true;
}

// The lines of a text as far as the checks need them: how many there are
// and the last two (empty where there are fewer).
struct LastLines {
    size_t count;
    std::string_view last;
    std::string_view beforeLast;
};

// Whether text is lines that each end with CR LF, none holding a CR or LF of
// its own (so it is empty or ends with CR LF); if so, lines tells them.
// (Positions rather than views are carried through the loop: under the
// address sanitizer a view copied from one place to another is a call.)
inline bool SplitCrLfLines(std::string_view text, LastLines& lines) {
    size_t count = 0;
    size_t lastStart = 0;
    size_t beforeLastStart = 0;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = FindAny(text, start, '\r', '\n', '\n');
        if (end + 1 >= text.size() || text[end] != '\r' || text[end + 1] != '\n') return false;
        ++count;
        beforeLastStart = lastStart;
        lastStart = start;
        start = end + 2;
    }
    lines.count = count;
    lines.last = count >= 1 ? Mid(text, lastStart, text.size() - 2 - lastStart) : std::string_view();
    lines.beforeLast = count >= 2 ? Mid(text, beforeLastStart, lastStart - 2 - beforeLastStart) : std::string_view();
    return true;
}

inline bool IsBlankChar(char c) { return c == ' ' || c == '\t'; }

struct Context {
    std::string failure;
    bool Fail(std::string text) {
        if (failure.empty()) failure = std::move(text);
        return false;
    }
};

// Blanks and tabs, then "^ " and one of the three codes.
inline bool IsCaretShaped(std::string_view line) {
    size_t blanks = 0;
    while (blanks < line.size() && IsBlankChar(line[blanks])) ++blanks;
    const std::string_view tail = Mid(line, blanks);
    return Same(tail, "^ 2") || Same(tail, "^ 42") || Same(tail, "^ 46");
}

// A caret line: blanks and tabs, "^ " and one of the three codes. The blanks
// copy the tabs and spaces of the faulty line and stand for every other
// character, so the caret stands under the faulty character.
template <typename Where>
bool CheckCaretLine(Context& ctx, Where where, std::string_view errorLine, std::string_view caret) {
    size_t blanks = 0;
    while (blanks < caret.size() && IsBlankChar(caret[blanks])) ++blanks;
    const std::string_view tail = Mid(caret, blanks);
    const bool code2 = Same(tail, "^ 2");
    const bool code42 = Same(tail, "^ 42");
    const bool code46 = Same(tail, "^ 46");
    if (!code2 && !code42 && !code46) {
        return ctx.Fail(where() + ": caret line " + Escaped(caret) + " is not blanks, \"^ \" and 2, 42 or 46");
    }
    // Only a missing comma can be looked for past the line's end: after a
    // mnemonic that grew the line beyond its capacity, the cursor may stand
    // there, and the positions past the copied line are spaces.
    if (blanks > errorLine.size() && !code42) {
        return ctx.Fail(where() + ": caret " + Escaped(caret) + " stands beyond the end of the faulty line " +
                        Escaped(errorLine) + " and the column after it");
    }
    for (size_t i = 0; i < blanks; ++i) {
        const char expected = i < errorLine.size() && IsBlankChar(errorLine[i]) ? errorLine[i] : ' ';
        if (caret[i] != expected) {
            return ctx.Fail(where() + ": caret line " + Escaped(caret) + " does not copy the blanks and tabs of " +
                            Escaped(errorLine) + " at column " + std::to_string(i + 1));
        }
    }
    // What each fault is about must stand under the caret.
    const bool atEnd = blanks >= errorLine.size();
    const char faulty = atEnd ? '\r' : errorLine[blanks];
    if (code46 && (atEnd || IsBlankChar(faulty) || faulty == ';')) {
        return ctx.Fail(where() + ": fault 46 in " + Escaped(errorLine) + " marked at column " +
                        std::to_string(blanks + 1) + ", which is a blank, a comment or the line's end");
    }
    if (code2 && !(atEnd && !errorLine.empty() && errorLine.back() == '\'')) {
        return ctx.Fail(where() + ": fault 2 in " + Escaped(errorLine) + " marked at column " +
                        std::to_string(blanks + 1) + ", not just after a quote that ends the line");
    }
    if (code42 && !atEnd && (IsBlankChar(faulty) || faulty == ',')) {
        return ctx.Fail(where() + ": fault 42 in " + Escaped(errorLine) + " marked at column " +
                        std::to_string(blanks + 1) + ", which is a blank or a comma");
    }
    return true;
}

// Text that keeps its capacity from one run to the next.
class TextBuffer {
public:
    size_t size() const { return size_; }
    void clear() { size_ = 0; }
    operator std::string_view() const { return {data_.get(), size_}; }
    void Append(std::string_view text) {
        if (text.size() > capacity_ - size_) Grow(text.size());
        CopyBytes(data_.get() + size_, text.data(), text.size());
        size_ += text.size();
    }
    void Push(char c) {
        if (size_ == capacity_) Grow(1);
        data_[size_++] = c;
    }

private:
    void Grow(size_t more) {
        const size_t capacity = std::max(2 * capacity_, size_ + more + 4096);
        std::unique_ptr<char[]> data(new char[capacity]);
        CopyBytes(data.get(), data_.get(), size_);
        data_ = std::move(data);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

class TextConsole : public ConsoleSink {
public:
    TextBuffer text;
    void Write(std::string_view t) override { text.Append(t); }
    void WriteLineEnd() override { text.Push('\n'); }
    void Flush() override {}
    bool AtLineStart() const override {
        return std::string_view(text).empty() || std::string_view(text).back() == '\n';
    }
};

class TextOutput : public OutputSink {
public:
    TextBuffer text;
    void Write(std::string_view t) override { text.Append(t); }
    void EndLine() override { text.Append("\r\n"); }
};

// Hands out the bytes in pieces of at most chunk, so that line ends and long
// lines straddle two reads; reads the caller's bytes in place.
class ChunkedSource : public ByteSource {
public:
    ChunkedSource(std::string_view bytes, size_t chunk) : bytes_(bytes), chunk_(chunk) {}
    size_t Read(char* buffer, size_t capacity) override {
        size_t n = bytes_.size() - pos_;
        if (n > capacity) n = capacity;
        if (n > chunk_) n = chunk_;
        CopyBytes(buffer, bytes_.data() + pos_, n);
        pos_ += n;
        return n;
    }

private:
    std::string_view bytes_;
    size_t chunk_;
    size_t pos_ = 0;
};

// Hands out one byte per read, so that every position of the input lies
// between two reads; called once for every byte, so it does nothing more.
class ByteByByteSource : public ByteSource {
public:
    explicit ByteByByteSource(std::string_view bytes) : bytes_(bytes) {}
    size_t Read(char* buffer, size_t capacity) override {
        if (pos_ == bytes_.size() || capacity == 0) return 0;
        buffer[0] = bytes_[pos_++];
        return 1;
    }

private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

// Whether text is prefix followed by rest, without building that string.
inline bool IsJoined(std::string_view text, std::string_view prefix, std::string_view rest) {
    return text.size() == prefix.size() + rest.size() && Same(Mid(text, 0, prefix.size()), prefix) &&
           Same(Mid(text, prefix.size()), rest);
}

inline const char* Label(Options options) {
    if (options.NoDataSize) return options.EchoInput ? "/N/D" : "/N";
    return options.EchoInput ? "/D" : "no options";
}

// Notes where a line's share of the output and of the console ends, and the
// faulty lines counted so far; its report is taken to begin at its end.
inline void AddShare(List<LineShare>& shares, size_t outEnd, size_t conEnd, std::uint64_t errors) {
    LineShare& share = shares.Add();
    share.outEnd = outEnd;
    share.conEnd = conEnd;
    share.reportStart = conEnd;
    share.errors = errors;
}

// Follows a translation through the line reader: each line it hands over
// must be the framed line, and where each line's share ends is noted. Called
// for every line, so what it says when something broke is put together
// elsewhere, only then.
class LineFollower : public TranslationObserver {
public:
    LineFollower(std::span<const std::string_view> lines, List<LineShare>& shares, const Translator& translator,
                 const TextBuffer& output, const TextBuffer& console)
        : lines_(lines), shares_(shares), translator_(translator), output_(output), console_(console) {}

    std::string failure;

    void FaultFound(const FaultEvent&) override {}
    void WordLeftAsWritten(const WordEvent&) override {}
    bool FollowsLines() const override { return true; }
    void LineRead(std::uint64_t line, std::string_view text) override {
        if (!failure.empty()) return;
        if (line != shares_.size() + 1 || line > lines_.size() || !Same(text, lines_[line - 1])) {
            NoteWrongLine(line, text);
        }
    }
    void LineDone(std::uint64_t line, LineKind) override {
        if (!failure.empty()) return;
        if (line != shares_.size() + 1) {
            NoteLineDoneOutOfTurn(line);
            return;
        }
        AddShare(shares_, output_.size(), console_.size(), translator_.ErrorCount);
    }

private:
    [[gnu::noinline, gnu::cold]] void NoteWrongLine(std::uint64_t line, std::string_view text) {
        if (line != shares_.size() + 1 || line > lines_.size()) {
            failure = "line " + std::to_string(line) + " " + Escaped(text) + " read after " +
                      std::to_string(shares_.size()) + " lines, of " + std::to_string(lines_.size()) + " framed";
        } else {
            failure = "line " + std::to_string(line) + " read as " + Escaped(text) + ", framed as " +
                      Escaped(lines_[line - 1]);
        }
    }
    [[gnu::noinline, gnu::cold]] void NoteLineDoneOutOfTurn(std::uint64_t line) {
        failure = "line " + std::to_string(line) + " done after " + std::to_string(shares_.size()) + " lines";
    }

    std::span<const std::string_view> lines_;
    List<LineShare>& shares_;
    const Translator& translator_;
    const TextBuffer& output_;
    const TextBuffer& console_;
};

}  // namespace detail

struct Variant {
    Options options;
    size_t chunk;  // the pieces the reader is handed the bytes in
};

// Small pieces make line ends and long lines straddle two reads. Each option
// set without "/D" comes just before the same with it. The first is the run
// the fuzz target traces: in one piece, as the console tool mostly reads, and
// cheapest to trace. With pieces of 1 every line end straddles two reads,
// whatever the input.
inline constexpr Variant kVariants[] = {
    {{false, false}, size_t{1} << 16},
    {{true, false}, 1},
    {{false, true}, 7},
    {{true, true}, 256},
};
inline constexpr size_t kVariantCount = sizeof kVariants / sizeof kVariants[0];

// Checks inputs one after another with the same buffers. Every run starts
// from a fresh reader and a fresh translator; only capacity is kept.
class InvariantChecker {
public:
    // One option set over the input framed into lines. Empty when all holds,
    // else what broke. The run stays here until the next check.
    std::string CheckVariant(std::string_view bytes, std::span<const std::string_view> lines, Variant variant);
    fuzz_run::Run LastRun() const { return {output_.text, console_.text, shares_, translator_->ErrorCount}; }

private:
    ByteSource& OpenSource(std::string_view bytes, size_t chunk);
    void TranslateWhole(size_t chunk, detail::LineFollower& follower);
    void TranslateStepped();
    std::string CheckReader(size_t chunk);
    std::string CheckLines(Options options, size_t outStart);

    std::string_view bytes_;
    std::span<const std::string_view> lines_;
    List<LineShare> shares_;
    detail::TextConsole console_;
    detail::TextOutput output_;
    // The reader's 64 KiB buffer lives here rather than on the stack, where
    // the address sanitizer would poison and unpoison it for every run.
    std::optional<detail::ChunkedSource> chunked_;
    std::optional<detail::ByteByByteSource> byteByByte_;
    std::optional<LineReader> reader_;
    std::optional<Translator> translator_;
};

// A fresh source of bytes in pieces of chunk bytes.
inline ByteSource& InvariantChecker::OpenSource(std::string_view bytes, size_t chunk) {
    if (chunk == 1) return byteByByte_.emplace(bytes);
    return chunked_.emplace(bytes, chunk);
}

// The whole input through the line reader, handed out in pieces of chunk bytes.
inline void InvariantChecker::TranslateWhole(size_t chunk, detail::LineFollower& follower) {
    reader_.emplace(OpenSource(bytes_, chunk));
    translator_->SetObserver(&follower);
    translator_->TranslateFile(*reader_);
    translator_->SetObserver(nullptr);
}

// The framed lines one by one, with no observer, as the console tool runs.
// The reader is the one CheckReader has read to its end, where TranslateFile
// finds no line and writes the header lines only (a line it found would
// break the line count).
inline void InvariantChecker::TranslateStepped() {
    Translator& translator = *translator_;
    translator.TranslateFile(*reader_);
    for (const std::string_view line : lines_) {
        translator.TranslateLine(line);
        detail::AddShare(shares_, output_.text.size(), console_.text.size(), translator.ErrorCount);
    }
}

// The reader alone must hand over the framed lines, whatever the pieces.
inline std::string InvariantChecker::CheckReader(size_t chunk) {
    const std::span<const std::string_view> lines = lines_;
    reader_.emplace(OpenSource(bytes_, chunk));
    size_t count = 0;
    while (!reader_->AtEnd()) {
        const std::string_view line = reader_->ReadLine();
        if (count == lines.size()) {
            return "reader in pieces of " + std::to_string(chunk) + ": line " + std::to_string(count + 1) + " " +
                   Escaped(line) + " read beyond the " + std::to_string(lines.size()) + " framed";
        }
        if (!Same(line, lines[count])) {
            return "reader in pieces of " + std::to_string(chunk) + ": line " + std::to_string(count + 1) +
                   " read as " + Escaped(line) + ", framed as " + Escaped(lines[count]);
        }
        ++count;
    }
    if (count != lines.size()) {
        return "reader in pieces of " + std::to_string(chunk) + ": read " + std::to_string(count) +
               " lines, the framing of the bytes gives " + std::to_string(lines.size());
    }
    return {};
}

// Each line's share of the output and of the console, checked on its own,
// for a run without "/D"; notes where each line's fault report begins.
inline std::string InvariantChecker::CheckLines(Options options, size_t outStart) {
    using detail::IsCaretShaped;
    const std::string_view label = detail::Label(options);
    const std::string_view output = output_.text;
    const std::string_view console = console_.text;
    detail::Context ctx;
    size_t conStart = 0;
    std::uint64_t errorsBefore = 0;
    bool starPending = false;
    detail::LastLines outLines;
    for (size_t i = 0; i < shares_.size(); ++i) {
        const std::string_view line = lines_[i];
        // Named only when something broke: building it for every line would cost more than the translation.
        const auto where = [&] { return std::string(label) + " line " + std::to_string(i + 1) + " " + Escaped(line); };
        LineShare& share = shares_[i];
        const std::string_view out = Mid(output, outStart, share.outEnd - outStart);
        std::string_view con = Mid(console, conStart, share.conEnd - conStart);
        const std::uint64_t newErrors = share.errors - errorsBefore;
        outStart = share.outEnd;
        conStart = share.conEnd;
        errorsBefore = share.errors;

        // Output: at least one line, each ended by CR LF, none holding a CR or LF of its own.
        if (out.empty()) {
            ctx.Fail(where() + ": wrote no output line");
            break;
        }
        if (!detail::SplitCrLfLines(out, outLines)) {
            ctx.Fail(where() + ": output " + Escaped(out) +
                     " does not end with CR LF, or holds a CR or LF that is not a line end");
            break;
        }

        // Console: a star after every hundredth line.
        if ((i + 1) % 100 == 0) {
            if (con.empty() || con[0] != '*') {
                ctx.Fail(where() + ": console " + Escaped(con) + " lacks the progress star of line " +
                         std::to_string(i + 1));
                break;
            }
            con.remove_prefix(1);
            starPending = true;
        }
        share.reportStart = share.conEnd - con.size();

        if (newErrors > 1) {
            ctx.Fail(where() + ": counted " + std::to_string(newErrors) + " faulty lines for one line");
            break;
        }
        if (newErrors == 0) {
            if (!con.empty()) {
                ctx.Fail(where() + ": no fault counted, yet the console shows " + Escaped(con));
                break;
            }
            // A line without a fault gets no marker line (a source line of
            // that shape would itself be faulty: "^" begins no statement).
            if (IsCaretShaped(outLines.last)) {
                ctx.Fail(where() + ": no fault counted, yet the output ends with the marker line " +
                         Escaped(outLines.last));
                break;
            }
            continue;
        }

        // The fault report: the line as it stood, then the caret line; after
        // progress stars it begins on a line of its own.
        if (starPending) {
            if (con.empty() || con[0] != '\n') {
                ctx.Fail(where() + ": fault report " + Escaped(con) + " does not begin on a new line after the stars");
                break;
            }
            con.remove_prefix(1);
            starPending = false;
            share.reportStart = share.conEnd - con.size();
        }
        std::string_view errorLine;
        std::string_view caret;
        if (!detail::SplitTwoLines(con, errorLine, caret)) {
            ctx.Fail(where() + ": fault counted, but the console shows " + Escaped(con) +
                     " rather than the line and a caret line");
            break;
        }
        const auto consoleWhere = [&] { return where() + " (console)"; };
        if (!detail::CheckCaretLine(ctx, consoleWhere, errorLine, caret)) break;

        // The marker in the output: the caret line after the written line,
        // or, when the line itself was not written, "^ " with a copy of the
        // line and "^ " with the caret line.
        const size_t n = outLines.count;
        if (Same(outLines.last, caret)) {
            if (n < 2) {
                ctx.Fail(where() + ": the marker line " + Escaped(caret) + " follows no line");
                break;
            }
            // Faults 2 and 46 are found by the statement's last step, so the
            // line is written as the report showed it.
            if (!Same(Mid(caret, caret.size() - 2), "42") && !Same(outLines.beforeLast, errorLine)) {
                ctx.Fail(where() + ": written line " + Escaped(outLines.beforeLast) +
                         " differs from the reported line " + Escaped(errorLine));
                break;
            }
        } else if (!(n >= 2 && detail::IsJoined(outLines.last, "^ ", caret) &&
                     detail::IsJoined(outLines.beforeLast, "^ ", errorLine))) {
            ctx.Fail(where() + ": output " + Escaped(out) + " does not end with the marker of the report " +
                     Escaped(std::string(errorLine) + "\n" + std::string(caret)));
            break;
        }
    }
    if (ctx.failure.empty() && (outStart != output.size() || conStart != console.size())) {
        ctx.Fail(std::string(label) + ": output " + Escaped(Mid(output, outStart)) + " and console " +
                 Escaped(Mid(console, conStart)) + " written after the last line");
    }
    return ctx.failure;
}

inline std::string InvariantChecker::CheckVariant(std::string_view bytes, std::span<const std::string_view> lines,
                                                  Variant variant) {
    const Options options = variant.options;
    const std::string_view label = detail::Label(options);
    bytes_ = bytes;
    lines_ = lines;
    console_.text.clear();
    output_.text.clear();
    shares_.clear();
    translator_.emplace(console_, output_, options);
    Translator& translator = *translator_;
    detail::LineFollower follower(lines, shares_, translator, output_.text, console_.text);
    if (options.EchoInput) {
        std::string failure = CheckReader(variant.chunk);
        if (!failure.empty()) return failure;
        TranslateStepped();
    } else {
        TranslateWhole(variant.chunk, follower);
        if (!follower.failure.empty()) return std::string(label) + ": " + follower.failure;
    }

    const std::string_view output = output_.text;
    static const std::string kHeaders[] = {"\t.PROC\tUPD7508\r\n\t.PROCSET DATASIZE\r\n",
                                           "\t.PROC\tUPD7508\r\n\t.PROCSET NODATASIZE\r\n"};
    const std::string& header = kHeaders[options.NoDataSize ? 1 : 0];
    if (!Same(Mid(output, 0, header.size()), header)) {
        return std::string(label) +
               ": output does not begin with the two header lines: " + Escaped(Mid(output, 0, header.size() + 8));
    }
    if (translator.LineCount != lines.size() || shares_.size() != lines.size()) {
        return std::string(label) + ": read " + std::to_string(translator.LineCount) + " lines, " +
               std::to_string(shares_.size()) + " of them whole, the framing of the bytes gives " +
               std::to_string(lines.size());
    }
    if (translator.ErrorCount > translator.LineCount) {
        return std::string(label) + ": " + std::to_string(translator.ErrorCount) + " faulty lines out of " +
               std::to_string(translator.LineCount);
    }
    // Under "/D" each line is checked against the run without it (see
    // CheckAllInvariants), whose lines are checked here.
    if (options.EchoInput) return {};
    return CheckLines(options, header.size());
}

// Checks option set v of kVariants with this build's checkers, one for each
// option set, so that the runs of one input stay side by side.
inline std::string CheckVariant(std::string_view bytes, std::span<const std::string_view> lines, size_t v,
                                fuzz_run::Run& run) {
    static InvariantChecker checkers[kVariantCount];
    std::string failure = checkers[v].CheckVariant(bytes, lines, kVariants[v]);
    if (failure.empty()) run = checkers[v].LastRun();
    return failure;
}

namespace detail {

// Whether text is a, b and c one after another, without building that string.
inline bool IsJoined(std::string_view text, std::string_view a, std::string_view b, std::string_view c) {
    return text.size() == a.size() + b.size() + c.size() && Same(Mid(text, 0, a.size()), a) &&
           Same(Mid(text, a.size(), b.size()), b) && Same(Mid(text, a.size() + b.size()), c);
}

// A run under "/D" against its pair without: the same output, cut into the
// same lines with the same faults, and on the console each line's echo
// followed by the fault report the pair showed for it, nothing else.
inline std::string CheckEchoRun(std::string_view pairLabel, std::span<const std::string_view> lines,
                                const fuzz_run::Run& echo, const fuzz_run::Run& pair) {
    const std::string label(pairLabel);
    if (!Same(echo.output, pair.output)) {
        return label + ": output of the lines one by one differs from the output through the reader without /D";
    }
    if (echo.errors != pair.errors) return label + ": fault counts differ from the translation without /D";
    const std::span<const LineShare> shares = echo.shares;
    const std::span<const LineShare> pairShares = pair.shares;
    if (shares.size() != lines.size() || pairShares.size() != lines.size()) {
        return label + ": " + std::to_string(shares.size()) + " lines translated, " +
               std::to_string(pairShares.size()) + " without /D, of " + std::to_string(lines.size()) + " framed";
    }
    size_t conStart = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const LineShare& share = shares[i];
        const LineShare& pairShare = pairShares[i];
        const std::string_view line = lines[i];
        if (share.outEnd != pairShare.outEnd || share.errors != pairShare.errors) {
            return label + " line " + std::to_string(i + 1) + " " + Escaped(line) +
                   ": its output or fault count differs from the translation without /D";
        }
        const std::string_view con = Mid(echo.console, conStart, share.conEnd - conStart);
        const std::string_view report =
            Mid(pair.console, pairShare.reportStart, pairShare.conEnd - pairShare.reportStart);
        if (!IsJoined(con, line, "\n", report)) {
            return label + " line " + std::to_string(i + 1) + " " + Escaped(line) + ": console " + Escaped(con) +
                   " is not the echo of the line followed by the report without /D, " + Escaped(report);
        }
        conStart = share.conEnd;
    }
    if (conStart != echo.console.size()) {
        return label + ": console " + Escaped(Mid(echo.console, conStart)) + " written after the last line";
    }
    return {};
}

}  // namespace detail

using fuzz_run::VariantCheck;

// Every variant, each by its check, over the same framing of the bytes; each
// run under "/D" against its pair without.
inline std::string CheckAllInvariants(std::string_view bytes, const VariantCheck (&checks)[kVariantCount]) {
    static List<std::string_view> lines;
    FrameLines(bytes, lines);
    fuzz_run::Run runs[kVariantCount];
    for (size_t v = 0; v < kVariantCount; ++v) {
        std::string failure = checks[v](bytes, lines, v, runs[v]);
        if (!failure.empty()) return failure;
        if (!kVariants[v].options.EchoInput) continue;
        static_assert(!kVariants[0].options.EchoInput, "each run under /D comes just after its pair");
        const Options pair = kVariants[v - 1].options;
        if (pair.EchoInput || pair.NoDataSize != kVariants[v].options.NoDataSize) return "variants out of order";
        failure = detail::CheckEchoRun(detail::Label(kVariants[v].options), lines, runs[v], runs[v - 1]);
        if (!failure.empty()) return failure;
    }
    return {};
}

inline std::string CheckAllInvariants(std::string_view bytes) {
    static constexpr VariantCheck kChecks[] = {CheckVariant, CheckVariant, CheckVariant, CheckVariant};
    return CheckAllInvariants(bytes, kChecks);
}

}  // namespace zibrotan::fuzzing
