// The platform layer: console, files, names and the process, behind one
// interface with one implementation per system (platform_posix.cpp,
// platform_windows.cpp). Descriptors are the C library's; names are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zibrotan {

// The standard streams.
constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// Makes the process ready for the run: a reader that goes away or a file
// grown past its limit gives a failed write, not a silent death, and an
// interrupted run removes its temporaries (RemoveTemporariesOnSignals).
void PrepareProcess();

// The command's arguments after the program's name, as UTF-8.
std::vector<std::string> CommandArguments(int argc, char** argv);

// Whether diagnostics on standard error may be coloured: a terminal that
// shows colour, and NO_COLOR absent.
bool ColourWanted();

// Whether the descriptor is a terminal (a console on Windows), which would
// obey control bytes written to it.
bool IsTerminal(int fd);

// Writes text to standard error unbuffered, ignoring any failure: the last
// resort of the run-time error report.
void WriteToStandardErrorAsLastResort(std::string_view text);

// A file for scratch data in directory, open for reading and writing, that
// vanishes when closed or when the program ends whatever way. -1 with errno
// set when none can be made there.
int OpenScratchFileIn(const std::string& directory);

// The system's directory for temporary files.
std::string TemporaryDirectory();

// Reads up to size bytes at offset; the count, 0 at the end, -1 with errno set.
long ReadAt(int fd, char* buffer, size_t size, std::uint64_t offset);

// Closes a descriptor; false when closing failed.
bool CloseDescriptor(int fd);

// Reads up to size bytes; the count, 0 at the end, -1 with errno set.
long ReadSome(int fd, char* buffer, size_t size);

// Opens the source of this name for reading: the exact name first, then a
// match ignoring case; never a directory. The descriptor, with path set to
// the name opened, or -1.
int OpenForReading(const std::string& name, std::string& path);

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
    bool inPlace_ = false;   // rewritten in place: cut to length when complete
};

// SIGINT, SIGTERM and SIGHUP (on Windows: Ctrl-C, Ctrl-Break and closing
// the console) remove the temporaries of unfinished files and then end the
// program as the signal would have; a signal the program was started with
// ignored stays ignored.
void RemoveTemporariesOnSignals();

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
