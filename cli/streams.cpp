/*
 * Buffered streams over the platform's descriptors. Console collects text for standard output or
 * error and writes it when its buffer fills, when asked, before each read, or at most every 50 ms
 * for progress. InputFile reads the source; bytes Peek reads ahead are kept in ahead_ and handed
 * out first by Read. OutputFile fills one block, whose free part PutLine also writes into, and
 * Finish writes out the rest and passes the file to ReplacedFile. A failed read or write during
 * the run throws RuntimeFailure naming its place, while Open, Create and Finish report failure
 * instead.
 */
#include "cli/streams.h"

#include <cerrno>
#include <cstring>

#include "scanner/shown_text.h"

namespace zibrotan {

// Console -------------------------------------------------------------------

void Console::Write(std::string_view text) {
    // An empty text leaves the record of the last text's line end unchanged.
    if (!text.empty()) atLineStart_ = text.back() == '\n';
    written_ += text.size();
    while (!text.empty()) {
        // The buffer is written only when full; take is then the smaller of what is left and the
        // free room: with used_ at 16380 and 10 bytes, 4 go in, a flush follows, then 6.
        if (used_ == kBufferSize) Flush();
        const size_t take = text.size() < kBufferSize - used_ ? text.size() : kBufferSize - used_;
        std::memcpy(buffer_.get() + used_, text.data(), take);
        used_ += take;
        text.remove_prefix(take);
    }
}

void Console::WriteLineEnd() { Write("\n"); }

void Console::WriteSource(std::string_view text) {
    if (!escapeSource_) return Write(text);
    shown_.clear();
    AppendWithControlsEscaped(shown_, text);
    Write(shown_);
}

void Console::WriteSourceCaret(const LineText& line, int pos, int code) {
    if (!escapeSource_) return ConsoleSink::WriteSourceCaret(line, pos, code);
    shown_.clear();
    AppendEscapedCaretLine(shown_, line.View(), pos, code);
    Write(shown_);
}

void Console::FlushProgress() {
    const auto now = std::chrono::steady_clock::now();
    // A progress flush within 50 ms of the last is skipped; its text stays buffered until a later
    // flush.
    if (now - progressShown_ < std::chrono::milliseconds(50)) return;
    progressShown_ = now;
    Flush();
}

void Console::Flush() {
    const size_t size = used_;
    // used_ is cleared before the write, so after a throw the failed bytes are not written again.
    used_ = 0;
    if (!WriteConsoleText(fd_, buffer_.get(), size)) throw RuntimeFailure{RuntimeErrorNumber(errno), place_};
}

std::optional<std::string> Console::ReadLine() {
    // A prompt must be shown before the read waits.
    Flush();
    std::string line;
    bool any = false;
    for (;;) {
        char c = 0;
        // One byte at a time, so nothing after the line end is taken from standard input.
        const long got = ReadSome(kStandardInput, &c, 1);
        if (got < 0) throw RuntimeFailure{RuntimeErrorNumber(errno), "ReadConsole"};
        if (got == 0) break;
        any = true;
        if (c == '\n') break;
        line += c;
    }
    // A last line with no line end is still returned; only end of input before any byte gives
    // nullopt.
    if (!any) return std::nullopt;
    atLineStart_ = true;  // the typed line end moved the cursor
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Input file ----------------------------------------------------------------

InputFile::~InputFile() {
    if (fd_ >= 0) CloseDescriptor(fd_);
}

bool InputFile::Open(const std::string& name, std::string& reason) {
    // OpenForReading also fills in path_.
    fd_ = OpenForReading(name, path_);
    if (fd_ < 0) {
        reason = ReasonOf(errno);
        return false;
    }
    // Standard input's file by a name (typed at the prompt, which reads
    // standard input too) would share its reads with the answers.
    if (SameFile(fd_, kStandardInput)) {
        CloseDescriptor(fd_);
        fd_ = -1;
        reason = "it is standard input's file";
        return false;
    }
    return true;
}

void InputFile::OpenStandardInput() {
    fd_ = kStandardInput;
    path_.assign(1, '-');  // (not from a literal: GCC 12 warns wrongly of an overlap)
}

std::optional<std::string_view> InputFile::Peek(size_t count, bool mayWait) {
    if (!mayWait) {
        // Opened by name, the source stands at its start.
        if (fd_ == kStandardInput) return std::nullopt;
        char bytes[16];
        // Reading at offset 0 leaves the file's position alone, so the translation still reads
        // from the start; at most 16 bytes are looked at, and a failed read gives nullopt.
        const long got = ReadAt(fd_, bytes, count < sizeof bytes ? count : sizeof bytes, 0);
        if (got < 0) return std::nullopt;
        looked_.assign(bytes, static_cast<size_t>(got));
        return looked_;
    }
    // Reads in pieces of up to 16 bytes until count bytes are held or a read returns 0, which
    // marks the end.
    while (ahead_.size() < count && !endSeen_) {
        char bytes[16];
        const size_t want = count - ahead_.size() < sizeof bytes ? count - ahead_.size() : sizeof bytes;
        const long got = ReadSome(fd_, bytes, want);
        if (got < 0) throw RuntimeFailure{RuntimeErrorNumber(errno), "ReadInput"};
        if (got == 0) endSeen_ = true;
        ahead_.append(bytes, static_cast<size_t>(got));
    }
    return ahead_;
}

size_t InputFile::Read(char* buffer, size_t capacity) {
    if (!ahead_.empty()) {
        const size_t take = ahead_.size() < capacity ? ahead_.size() : capacity;
        std::memcpy(buffer, ahead_.data(), take);
        ahead_.erase(0, take);
        return take;
    }
    // Once Peek saw the end, no further read is tried.
    if (endSeen_) return 0;
    if (console_ != nullptr) console_->Flush();
    const long got = ReadSome(fd_, buffer, capacity);
    if (got < 0) throw RuntimeFailure{RuntimeErrorNumber(errno), "ReadInput"};
    return static_cast<size_t>(got);
}

bool InputFile::Close() {
    // fd_ is cleared first, so the destructor does not close the descriptor again.
    const int fd = fd_;
    fd_ = -1;
    return CloseDescriptor(fd);
}

// Output file ---------------------------------------------------------------

OutputFile::~OutputFile() = default;  // the file, if any, discards itself

bool OutputFile::Create(const std::string& name, const InputFile& input, std::string& reason) {
    // The output may not be the source: the translation would stand in its
    // place.
    if (!name.empty() && NameIsFileOf(name, input.Descriptor())) {
        reason = "it is the input file";
        return false;
    }
    // Put in place last of the run's files, the output is never brought
    // back: where no earlier file can be kept, it is still replaced.
    if (!file_.Open(name, reason, false)) return false;
    fd_ = file_.Descriptor();
    return true;
}

void OutputFile::UseStandardOutput() { fd_ = kStandardOutput; }

bool OutputFile::WriteOut() {
    const size_t size = Used();
    // room_ is reset even when the write fails; error_ keeps the reason for Write's throw or
    // Finish's result.
    room_ = buffer_.get();
    if (WriteAll(fd_, buffer_.get(), size)) return true;
    error_ = errno;
    return false;
}

void OutputFile::Write(std::string_view text) {
    // The common case: the text fits in the free room and is copied once.
    if (text.size() <= kBufferSize - Used()) {  // nearly always: one copy
        if (!text.empty()) std::memcpy(room_, text.data(), text.size());
        room_ += text.size();
        return;
    }
    while (!text.empty()) {
        // The block is written only when full, so long texts are split at block boundaries.
        if (Used() == kBufferSize && !WriteOut()) throw RuntimeFailure{RuntimeErrorNumber(error_), "WriteOutput"};
        const size_t take = text.size() < kBufferSize - Used() ? text.size() : kBufferSize - Used();
        std::memcpy(room_, text.data(), take);
        room_ += take;
        text.remove_prefix(take);
    }
}

void OutputFile::EndLine() {
    if (kBufferSize - Used() >= 2) {
        *room_++ = '\r';
        *room_++ = '\n';
        return;
    }
    // Fewer than two bytes free: Write writes out the full block and then adds the line end.
    Write("\r\n");
}

void OutputFile::WriteLine(std::string_view text) {
    Write(text);
    EndLine();
}

int OutputFile::Finish() {
    const bool written = WriteOut();
    const int fd = fd_;
    fd_ = -1;
    if (!file_.IsOpen()) {  // standard output
        const bool closed = CloseDescriptor(fd);
        if (written && closed) return 0;
        // A failed write reports error_; otherwise the failure was the close, reported by errno.
        return written ? errno : error_;
    }
    if (!written) {
        // An output whose bytes could not all be written is dropped rather than committed.
        file_.Discard();
        return error_;
    }
    return file_.Finish();
}

}  // namespace zibrotan
