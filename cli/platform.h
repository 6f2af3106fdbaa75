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

// Makes the process ready for the run: a closed standard stream is opened
// on the null device (so no file of the run takes its number), a reader that goes away or a file
// grown past its limit gives a failed write, not a silent death, and an
// interrupted run removes its temporaries (RemoveTemporariesOnSignals). The
// stack the run needs is taken now: a limit that leaves too little ends the
// program here, before any file is touched, with "Runtime error 203".
void PrepareProcess();

// The command's arguments after the program's name, as UTF-8.
std::vector<std::string> CommandArguments(int argc, char** argv);

// Whether diagnostics on standard error may be coloured: a terminal that
// shows colour, and NO_COLOR absent.
bool ColourWanted();

// Whether the descriptor is a terminal a person types at or reads (a console
// on Windows; NUL is none), which would obey control bytes written to it.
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

// The system's text for an error number, with the number itself:
// "Permission denied (13)".
std::string ReasonOf(int systemError);

// Writes all of text to fd; false with errno set when that fails.
bool WriteAll(int fd, const char* text, size_t size);

// The means the replace-file policy (replaced_file.cpp) stands on. The
// policy is written once; each system gives only these.

enum class NameKind { Missing, RegularFile, Directory, Other };

// What the descriptor reads or writes: Other for a terminal, a device, a pipe
// or a socket.
NameKind KindOfDescriptor(int fd);

// Whether the descriptor is a pipe or a socket.
bool IsPipe(int fd);

// What name is now, links followed: Other for a device, a pipe or a socket.
// nullopt with errno set when that cannot be told (a name too long, a
// component that is no directory).
std::optional<NameKind> KindOfName(const std::string& name);

// Whether name ends in a separator, and so can only name a directory.
bool EndsInSeparator(const std::string& name);

// The directory part of name without its final separator (except a root's);
// "." for none.
std::string DirectoryOf(const std::string& name);

// Opens a device or a pipe for writing as it is; -1 with errno set.
int OpenDirectly(const std::string& name);

// The name a chain of symbolic links ends in (the name itself when it is no
// link). nullopt with errno set for a link that must not be followed: one in
// a sticky directory that others may write, owned by neither the runner nor
// the directory's owner, as the kernel's protection of such links has it.
std::optional<std::string> FollowLinksSafely(const std::string& name);

// Whether target (existing or new) may be put in place by a rename: the runner
// may write it, it is neither append-only nor immutable, and its directory
// lets the runner replace it. False with errno set when not.
bool MayReplace(const std::string& target, bool exists);

// A hidden temporary beside target, open for writing, made relative to its
// directory (so that no path grows longer than the target's) and listed for
// removal on a signal. It gets the earlier file's mode when one exists, and
// its owner and group where they can be kept (setuid and setgid only with
// them); otherwise 0666 less the umask. With keepEarlier, an earlier file
// must be kept while the new one takes its name, to be brought back should a
// later file of the run fail: where the directory's file system can neither
// exchange two names nor give a file a second name, nothing is made
// (EOPNOTSUPP). fd -1 with errno set when none can be made.
struct Temporary {
    int fd = -1;
    int slot = -1;
};
Temporary CreateTemporaryBeside(const std::string& target, bool exists, bool keepEarlier);

// Puts the temporary of slot in place of its target; 0 or the system's
// error number. Where the system can, the earlier file is kept under the
// temporary's name until RemoveTemporary, so that UndoPutInPlace can bring it
// back.
int PutInPlace(int slot);
// Brings back the earlier file (or removes a new name) after PutInPlace.
// Empty when done; otherwise the path under which the earlier file stays,
// which RemoveTemporary then leaves as it is: the only copy is never removed.
std::string UndoPutInPlace(int slot);
// Removes what the temporary's name (or the earlier file's spare name) holds,
// unless it is an earlier file that could not be brought back, and frees the
// slot.
void RemoveTemporary(int slot);
// Removes every temporary of an unfinished file at once, as an ending signal
// does; safe in a signal handler. For a run that must end without unwinding
// (memory exhausted).
void RemoveTemporariesNow();

// The ending signals (every signal from outside whose default ends the
// process; on Windows the console's Ctrl-C) wait while an object of this
// type lives: files are put in place all together or not at all.
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
};

// Every signal whose default ends the process (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGALRM, SIGUSR1 and the rest, a crash's SIGSEGV or SIGABRT too;
// on Windows: Ctrl-C, Ctrl-Break and closing the console) removes the
// temporaries of unfinished files and then ends the program as the signal
// would have; a signal the program was started with ignored stays ignored.
void RemoveTemporariesOnSignals();

// The name with ext appended when its last component is not empty, has no
// "." and the name does not exist as something other than a regular file or a directory (a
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

namespace zibrotan {

// The prompts and the console window ----------------------------------------------

// Whether the system's conventions are Windows's: "/?" asks for help, and a
// name holds no '"'.
extern const bool kWindowsConventions;

// Whether something of this name exists (a file, a folder, a link).
bool NameExists(const std::string& name);

// How many processes share the program's console; 0 where the system has no
// such count or there is no console.
unsigned ConsoleProcessCount();

// Whether the program runs under Wine rather than Windows.
bool RunningUnderWine();

}  // namespace zibrotan

// Console text --------------------------------------------------------------------
// (A block of its own for the console's line ends.)

namespace zibrotan {

// Writes console text, whose lines end in "\n", as WriteAll does, but with
// the system's line end where fd is no terminal: "\r\n" into a file or a pipe
// on Windows, as its programs write there. A terminal gets the text as it is.
bool WriteConsoleText(int fd, const char* text, size_t size);

}  // namespace zibrotan
