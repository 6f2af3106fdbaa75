// The command's streams: the console, the source and the CALM output, with
// large buffers over the platform's descriptors.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/platform.h"
#include "cli/replaced_file.h"
#include "core/sinks.h"
#include "translation/line_reader.h"

namespace zibrotan {

// A buffered text stream on standard output or standard error.
class Console : public ConsoleSink {
public:
    // place names the stream in a run-time error report.
    explicit Console(int fd = 1, const char* place = "WriteConsole")
        : fd_(fd),
          place_(place),
          escapeSource_(IsTerminal(fd)),
          buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}
    int Descriptor() const { return fd_; }
    void Write(std::string_view text) override;
    void WriteLineEnd() override;
    // On a terminal, the source's control bytes are shown as "\xNN"; into a
    // file or a pipe its bytes go as they are.
    void WriteSource(std::string_view text) override;
    void WriteSourceCaret(const LineText& line, int pos, int code) override;
    // A file name is shown as the source's bytes are: a name may not drive
    // the terminal either.
    void WriteName(std::string_view name) { WriteSource(name); }
    void Flush() override;
    // Drops what is buffered and not yet written: for a console that is the
    // source's own file, which must not receive a byte.
    void Discard() { used_ = 0; }
    // Flushes when some time has passed since the last progress flush: a
    // reader still sees the stars grow, and a long run writes them in a few
    // pieces rather than one write each.
    void FlushProgress() override;
    // True when nothing was written yet or the last text written ended a line.
    bool AtLineStart() const override { return atLineStart_; }
    std::uint64_t BytesWritten() const override { return written_; }
    // One typed line without its line end (and without a CR before it);
    // nullopt at the end of standard input before any character.
    std::optional<std::string> ReadLine();

private:
    int fd_;
    const char* place_;
    bool escapeSource_;
    static constexpr size_t kBufferSize = 1 << 14;
    std::string shown_;               // a source line as shown on the terminal
    std::unique_ptr<char[]> buffer_;  // on the heap, taken before any file is made
    size_t used_ = 0;
    bool atLineStart_ = true;
    std::uint64_t written_ = 0;
    std::chrono::steady_clock::time_point progressShown_{};
};

class InputFile : public ByteSource {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile() override;

    // False, with reason set, when the name resolves to nothing, to a
    // directory, to standard input's file, or cannot be opened for reading.
    // The exact name is tried first, then a match ignoring case.
    bool Open(const std::string& name, std::string& reason);
    // Standard input as the source, shown as "-".
    void OpenStandardInput();
    // The path opened.
    const std::string& Path() const { return path_; }
    // Stars held back by the console must not wait while the source does:
    // the console is flushed before every read, which may block.
    void FlushBeforeReading(ConsoleSink* console) { console_ = console; }
    // The first bytes of the source, up to count of them (fewer only where
    // the source is shorter), read ahead of the translation, which still
    // reads them first, so a pipe works too. Unless mayWait, only a source
    // that can be read at an offset (a file, never waiting) is looked at;
    // nullopt for any other.
    std::optional<std::string_view> Peek(size_t count, bool mayWait);
    size_t Read(char* buffer, size_t capacity) override;
    bool Close();  // false when closing failed
    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
    std::string path_;
    ConsoleSink* console_ = nullptr;
    std::string ahead_;   // bytes read by Peek and not yet by Read
    std::string looked_;  // bytes Peek looked at in place
    bool endSeen_ = false;
};

class OutputFile : public OutputSink {
public:
    OutputFile() : buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {
        room_ = buffer_.get();
        roomEnd_ = buffer_.get() + kBufferSize;
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() override;

    // Makes ready to write the file of exactly this name (put in place only
    // by CommitAll); false, with reason set, when it cannot be created or
    // when it is the input file itself.
    bool Create(const std::string& name, const InputFile& input, std::string& reason);
    // Standard output as the output, shown as "-".
    void UseStandardOutput();
    void Write(std::string_view text) override;
    void EndLine() override;
    void WriteLine(std::string_view text) override;
    // Writes out what is buffered and closes; 0, or the system's error
    // number. The file then waits for CommitAll; an output not committed
    // leaves no trace.
    int Finish();
    ReplacedFile& File() { return file_; }

private:
    bool WriteOut();

    // The bytes of the block in use; the rest is lent as room to PutLine.
    size_t Used() const { return static_cast<size_t>(room_ - buffer_.get()); }

    static constexpr size_t kBufferSize = 1 << 16;
    ReplacedFile file_;
    int fd_ = -1;
    int error_ = 0;
    std::unique_ptr<char[]> buffer_;  // on the heap, taken before any file is made
};

}  // namespace zibrotan
