/*
 * Wraps POSIX descriptors for the console, the input file and the output file, and turns failed
 * reads and writes into a RuntimeFailure that carries a run-time error number and a place. Console
 * and OutputFile each gather text in a fixed buffer and hand it to WriteAll when the buffer is
 * full or flushed. InputFile reads straight into the caller's buffer, writing out an attached
 * console first. Typed names are matched case-insensitively against existing entries before
 * opening, and a default extension is added unless the name already has one or denotes a device or
 * standard stream.
 */
#include "driver/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "scanner/short_string.h"

namespace zibrotan {

int RuntimeErrorNumber(int systemError) {
    // Space, quota and file-size limits all become 101, so a full disk shows one number whichever
    // limit was hit.
    if (systemError == ENOSPC || systemError == EDQUOT || systemError == EFBIG) return 101;
    return systemError;
}

bool WriteAll(int fd, const char* text, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, text, size);
        if (written < 0) {
            // An interrupted call is retried rather than reported.
            if (errno == EINTR) continue;
            return false;
        }
        // A write that reports zero bytes would otherwise loop forever; it is treated as a full
        // device, so RuntimeErrorNumber gives 101.
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        text += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

namespace {

bool Exists(const std::string& path) {
    struct stat info {};
    // lstat is used, so a symbolic link counts as existing even when its target does not.
    return ::lstat(path.c_str(), &info) == 0;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

// The entry of directory dir ("" for the current one) that equals component
// exactly, else the first in byte order that equals it ignoring case.
std::optional<std::string> FindEntry(const std::string& dir, const std::string& component) {
    // An exact match is returned without reading the directory; only a miss lists it.
    if (Exists(dir + component)) return component;
    DIR* listing = ::opendir(dir.empty() ? "." : dir.c_str());
    if (listing == nullptr) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view entryName = entry->d_name;
        if (!SameNameIgnoringCase(entryName, component)) continue;
        // Keeping the smallest match makes the choice independent of readdir order. For example,
        // with entries Foo and FOO, FOO wins because 'O' sorts before 'o'.
        if (!best || entryName < *best) best = std::string(entryName);
    }
    ::closedir(listing);
    return best;
}

// Splits name into the directory part with its final "/" and the last component.
std::pair<std::string, std::string> SplitLast(const std::string& name) {
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos) return {"", name};
    return {name.substr(0, slash + 1), name.substr(slash + 1)};
}

}  // namespace

std::optional<std::string> ResolveExistingName(const std::string& name) {
    if (name.empty()) return std::nullopt;
    // A name that exists as typed is returned untouched, including any ./ or .. parts.
    if (Exists(name)) return name;
    // An absolute name keeps its leading slash; each component is then looked up inside the path
    // resolved so far.
    std::string resolved = name[0] == '/' ? "/" : "";
    size_t start = resolved.size();
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string component = name.substr(start, end - start);
        // Empty components from doubled slashes are skipped. Example: "src//Foo.inp", with a
        // directory SRC holding foo.INP, resolves to "SRC/foo.INP".
        if (!component.empty()) {
            const std::optional<std::string> entry = FindEntry(resolved, component);
            if (!entry) return std::nullopt;
            resolved += *entry;
            if (end < name.size()) resolved += '/';
        }
        start = end + 1;
    }
    return resolved;
}

// Names ---------------------------------------------------------------------

bool SameFile(int fd1, int fd2) {
    struct stat first {};
    struct stat second {};
    // Two descriptors are the same file when device and inode agree; a failing fstat counts as
    // different.
    return ::fstat(fd1, &first) == 0 && ::fstat(fd2, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool NameIsFileOf(const std::string& name, int fd) {
    struct stat named {};
    struct stat open {};
    return ::stat(name.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

std::string WithDefaultExtension(const std::string& name, std::string_view lowerExt, std::string_view upperExt) {
    // Only the last component is checked for a dot, so "v1.2/report" still gets an extension.
    const std::string last = SplitLast(name).second;
    if (last.find('.') != std::string::npos) return name;
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0) {
        // An existing device, pipe or socket is used as named, so "/dev/null" gets no extension.
        if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return name;
        // /dev/stdout and its kin name a standard stream, whatever it is
        // redirected to.
        for (int fd = 0; fd <= 2; ++fd) {
            if (NameIsFileOf(name, fd)) return name;
        }
    }
    // Any upper-case letter in the last component selects the upper-case extension: "Report" gets
    // upperExt, "report" gets lowerExt.
    const bool upper = std::any_of(last.begin(), last.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    return name + std::string(upper ? upperExt : lowerExt);
}

bool IsStandardOutput(const std::string& name) { return NameIsFileOf(name, STDOUT_FILENO); }

// Console -------------------------------------------------------------------

void Console::Write(std::string_view text) {
    // Only a non-empty text can change the line-start state; written_ counts every byte handed in.
    if (!text.empty()) atLineStart_ = text.back() == '\n';
    written_ += text.size();
    while (!text.empty()) {
        // The buffer is written out only when full, so a long text passes through in buffer-sized
        // pieces.
        if (used_ == sizeof buffer_) Flush();
        const size_t take = text.size() < sizeof buffer_ - used_ ? text.size() : sizeof buffer_ - used_;
        std::memcpy(buffer_ + used_, text.data(), take);
        used_ += take;
        text.remove_prefix(take);
    }
}

void Console::WriteLineEnd() { Write("\n"); }

void Console::FlushProgress() {
    const auto now = std::chrono::steady_clock::now();
    // Output is pushed out at most once per 50 milliseconds, however often this is called.
    if (now - progressShown_ < std::chrono::milliseconds(50)) return;
    progressShown_ = now;
    Flush();
}

void Console::Flush() {
    const size_t size = used_;
    // used_ is cleared before the write, so after a failure thrown here a later Flush, such as the
    // one that prints the run-time error, does not send the failed bytes again.
    used_ = 0;
    if (!WriteAll(fd_, buffer_, size)) throw RuntimeFailure{RuntimeErrorNumber(errno), place_};
}

std::optional<std::string> Console::ReadLine() {
    // Pending output, such as a prompt, is written before the read blocks.
    Flush();
    std::string line;
    bool any = false;
    for (;;) {
        char c = 0;
        // Reading one byte at a time takes nothing past the line end from standard input, so the
        // next prompt reads the next typed line.
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw RuntimeFailure{RuntimeErrorNumber(errno), "ReadConsole"};
        }
        if (got == 0) break;
        any = true;
        if (c == '\n') break;
        line += c;
    }
    // An end of input after some characters still returns that unterminated line; only an end
    // before any character gives nullopt.
    if (!any) return std::nullopt;
    atLineStart_ = true;  // the typed line end moved the cursor
    // A CR left over from a CR LF line end is dropped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Input file ----------------------------------------------------------------

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool InputFile::Open(const std::string& name) {
    // The name is resolved case-insensitively first, so "TEST.INP" opens test.inp when only that
    // exists.
    const std::optional<std::string> path = ResolveExistingName(name);
    if (!path) return false;
    const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // A directory can be opened read-only without error, so it is rejected here by its type.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = *path;
    return true;
}

void InputFile::OpenStandardInput() {
    fd_ = STDIN_FILENO;
    path_.assign(1, '-');  // (not from a literal: GCC 12 warns wrongly of an overlap)
}

size_t InputFile::Read(char* buffer, size_t capacity) {
    // When a console is attached, its buffered text is written out before a read that may block.
    if (console_ != nullptr) console_->Flush();
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, capacity);
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR) throw RuntimeFailure{RuntimeErrorNumber(errno), "ReadInput"};
    }
}

bool InputFile::Close() {
    const int fd = fd_;
    // fd_ is cleared before closing, so the destructor never closes the descriptor a second time,
    // whether or not close succeeds.
    fd_ = -1;
    return ::close(fd) == 0;
}

// Output file ---------------------------------------------------------------

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool OutputFile::Create(const std::string& name, const InputFile& input) {
    if (name.empty()) return false;
    // Creating the input file anew would empty the source before it is read.
    if (NameIsFileOf(name, input.Descriptor())) return false;
    // O_TRUNC empties an existing file; mode 0666 is narrowed by the umask.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    fd_ = fd;
    return true;
}

void OutputFile::UseStandardOutput() { fd_ = STDOUT_FILENO; }

bool OutputFile::WriteOut() {
    const size_t size = Used();
    // room_ is reset before the write, so the buffer counts as empty even if the write fails; the
    // failure is kept in error_ for the caller.
    room_ = buffer_;
    if (WriteAll(fd_, buffer_, size)) return true;
    error_ = errno;
    return false;
}

void OutputFile::Write(std::string_view text) {
    // When the text fits in the free room, it is copied in one step.
    if (text.size() <= sizeof buffer_ - Used()) {  // nearly always: one copy
        if (!text.empty()) std::memcpy(room_, text.data(), text.size());
        room_ += text.size();
        return;
    }
    while (!text.empty()) {
        // A full buffer is written out before more is copied; a failed write becomes a run-time
        // error at WriteOutput.
        if (Used() == sizeof buffer_ && !WriteOut()) throw RuntimeFailure{RuntimeErrorNumber(error_), "WriteOutput"};
        const size_t take = text.size() < sizeof buffer_ - Used() ? text.size() : sizeof buffer_ - Used();
        std::memcpy(room_, text.data(), take);
        room_ += take;
        text.remove_prefix(take);
    }
}

void OutputFile::EndLine() {
    // Output lines end with CR LF. The two bytes are stored directly when they fit; otherwise
    // Write handles the buffer boundary.
    if (sizeof buffer_ - Used() >= 2) {
        *room_++ = '\r';
        *room_++ = '\n';
        return;
    }
    Write("\r\n");
}

void OutputFile::WriteLine(std::string_view text) {
    Write(text);
    EndLine();
}

int OutputFile::Close() {
    const bool written = WriteOut();
    const int fd = fd_;
    fd_ = -1;
    const bool closed = ::close(fd) == 0;
    if (written && closed) return 0;
    // A failed write-out reports its saved error even if close also failed; otherwise errno still
    // holds the close failure.
    return RuntimeErrorNumber(written ? errno : error_);
}

}  // namespace zibrotan
