// The platform layer: console, files and the run-time error report, on
// POSIX file descriptors with large buffers.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "translation/line_reader.h"
#include "scanner/sinks.h"

namespace zibrotan {

// A failure of the console or of a file during the run. It ends the program
// with "Runtime error NNN at <place>." and the number as exit code.
struct RuntimeFailure {
    int number;
    const char* place;
};

// 101 for a write that could not complete for lack of space, otherwise the
// system's error number.
int RuntimeErrorNumber(int systemError);

// Writes all of text to fd; false with errno set when that fails.
bool WriteAll(int fd, const char* text, size_t size);

// A buffered text stream on standard output or standard error.
class Console : public ConsoleSink {
public:
    // place names the stream in a run-time error report.
    explicit Console(int fd = 1, const char* place = "WriteConsole") : fd_(fd), place_(place) {}
    int Descriptor() const { return fd_; }
    void Write(std::string_view text) override;
    void WriteLineEnd() override;
    void Flush() override;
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
    char buffer_[1 << 14];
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

    // False when the name resolves to nothing, to a directory, or cannot be
    // opened for reading. The exact name is tried first, then a match
    // ignoring case.
    bool Open(const std::string& name);
    // Standard input as the source, shown as "-".
    void OpenStandardInput();
    // The path opened.
    const std::string& Path() const { return path_; }
    // Stars held back by the console must not wait while the source does:
    // the console is flushed before every read, which may block.
    void FlushBeforeReading(ConsoleSink* console) { console_ = console; }
    size_t Read(char* buffer, size_t capacity) override;
    bool Close();  // false when closing failed
    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
    std::string path_;
    ConsoleSink* console_ = nullptr;
};

// Where a file of the run is written. A regular file, new or existing, is
// written to a temporary beside it and takes its name only when complete, so
// that a run that fails or is interrupted leaves any earlier file as it was.
// Anything else (a device, a FIFO, a standard stream) is written directly.
class ReplacedFile {
public:
    ReplacedFile() = default;
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;
    ~ReplacedFile() { Discard(); }

    // False with errno set when name cannot be written. An existing file
    // that may not be written is refused before any temporary is made. A
    // symbolic link stays a link: the file it points to is replaced.
    bool Open(const std::string& name);
    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    // The directory of the file finally written, without a final "/".
    std::string Directory() const;
    // Closes and puts the temporary in place of the name; 0, or the system's
    // error number, and then the temporary is gone and the name untouched.
    int Commit();
    // Closes and removes the temporary; never the name.
    void Discard();

private:
    int fd_ = -1;
    std::string target_;     // the name, symbolic links followed
    std::string temporary_;  // empty when written directly
    int slot_ = -1;          // in the list of temporaries a signal removes
};

// SIGINT, SIGTERM and SIGHUP remove the temporaries of unfinished files and
// then end the program as the signal would have; a signal the program was
// started with ignored stays ignored.
void RemoveTemporariesOnSignals();

class OutputFile : public OutputSink {
public:
    OutputFile() {
        room_ = buffer_;
        roomEnd_ = buffer_ + sizeof buffer_;
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() override;

    // Makes ready to write the file of exactly this name (replaced only
    // when Close succeeds); false when it cannot be created or when it is
    // the input file itself.
    bool Create(const std::string& name, const InputFile& input);
    // Standard output as the output, shown as "-".
    void UseStandardOutput();
    void Write(std::string_view text) override;
    void EndLine() override;
    void WriteLine(std::string_view text) override;
    // Writes out what is buffered, closes and puts the file in place; 0, or
    // the run-time error number. An output not closed leaves no trace.
    int Close();

private:
    bool WriteOut();

    // The bytes of the block in use; the rest is lent as room to PutLine.
    size_t Used() const { return static_cast<size_t>(room_ - buffer_); }

    ReplacedFile file_;
    int fd_ = -1;
    int error_ = 0;
    char buffer_[1 << 16];
};

// The name with ext appended when its last component has no "." and the name
// does not exist as something other than a regular file or a directory (a
// device or a pipe is used as it is). ext is lowerExt unless the last
// component holds an upper-case letter. A name for a standard stream
// (/dev/stdout) is used as it is too.
std::string WithDefaultExtension(const std::string& name, std::string_view lowerExt, std::string_view upperExt);

// Whether two descriptors write to the same file, terminal or pipe.
bool SameFile(int fd1, int fd2);

// Whether name is the file that fd reads or writes (also by another path or
// a link).
bool NameIsFileOf(const std::string& name, int fd);

// Whether name is the file that standard output already writes to.
bool IsStandardOutput(const std::string& name);

// Whether two names lead to the same file, also one that neither has made
// yet (the same name in the same directory, links followed).
bool SameTarget(const std::string& first, const std::string& second);

// The path under which name exists, its components matched case-insensitively
// where the exact name does not exist (the exact entry first, otherwise the
// first match in byte order); nullopt when some component matches nothing.
std::optional<std::string> ResolveExistingName(const std::string& name);

}  // namespace zibrotan
