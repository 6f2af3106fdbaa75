// The platform layer: console, files and the run-time error report, on
// POSIX file descriptors with large buffers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "driver/line_reader.h"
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

class Console : public ConsoleSink {
public:
    void Write(std::string_view text) override;
    void WriteLineEnd() override;
    void Flush() override;
    // True when nothing was written yet or the last text written ended a line.
    bool AtLineStart() const { return atLineStart_; }
    // One typed line without its line end (and without a CR before it);
    // nullopt at the end of standard input before any character.
    std::optional<std::string> ReadLine();

private:
    char buffer_[1 << 14];
    size_t used_ = 0;
    bool atLineStart_ = true;
};

class InputFile : public ByteSource {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile() override;

    // False when the name resolves to nothing, to a directory, or cannot be
    // opened for reading.
    bool Open(const std::string& name);
    size_t Read(char* buffer, size_t capacity) override;
    bool Close();  // false when closing failed
    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
};

class OutputFile : public OutputSink {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() override;

    // Creates the file empty, or overwrites the file the name matches; false
    // when it cannot be created or when it is the input file itself.
    bool Create(const std::string& name, const InputFile& input);
    void Write(std::string_view text) override;
    void EndLine() override;
    void WriteLine(std::string_view text) override;
    // Writes out what is buffered and closes; 0, or the run-time error number.
    int Close();

private:
    bool WriteOut();

    int fd_ = -1;
    int error_ = 0;
    size_t used_ = 0;
    char buffer_[1 << 16];
};

// The path under which name exists, its components matched case-insensitively
// where the exact name does not exist (the exact entry first, otherwise the
// first match in byte order); nullopt when some component matches nothing.
std::optional<std::string> ResolveExistingName(const std::string& name);

}  // namespace zibrotan
