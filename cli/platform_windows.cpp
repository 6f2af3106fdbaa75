// The platform part on Windows: the Windows API and the C run-time's
// descriptors. Names are UTF-8 inside the program and UTF-16 at every call
// that takes one; files and the standard streams are binary, so a run writes
// the same bytes as anywhere else.
#include "cli/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// (after windows.h, which they need)
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "scanner/char_classes.h"

namespace zibrotan {

// Text ------------------------------------------------------------------------

namespace {

std::wstring Wide(std::string_view text) {
    if (text.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string Narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr,
                          nullptr);
    return narrow;
}

// errno for the system's error code, as the C run-time would set it.
int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_INVALID_NAME:
        case ERROR_DIRECTORY:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
        case ERROR_CURRENT_DIRECTORY:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:             // a pipe whose reader has gone
        case ERROR_PIPE_NOT_CONNECTED:  // the same, as Wine reports it
            return EPIPE;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        default:
            return EIO;
    }
}

void SetErrnoFromSystem() { errno = ErrnoOf(::GetLastError()); }

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    const std::wstring wa = Wide(a);
    const std::wstring wb = Wide(b);
    return ::CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(), static_cast<int>(wb.size()),
                                  TRUE) == CSTR_EQUAL;
}

}  // namespace

// Names -------------------------------------------------------------------------

namespace {

// Splits name into the directory part with its final separator (or a drive's
// colon, as in "C:prog") and the last component.
std::pair<std::string, std::string> SplitLast(const std::string& name) {
    size_t cut = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        if (IsSeparator(name[i]) || (i == 1 && name[i] == ':')) cut = i + 1;
    }
    return {name.substr(0, cut), name.substr(cut)};
}

std::string Join(const std::string& directory, const std::string& name) {
    if (directory.empty() || IsSeparator(directory.back()) || directory.back() == ':') return directory + name;
    return directory + "\\" + name;
}

// Whether name is one of the devices every folder holds (NUL, CON, PRN, AUX,
// COM1..COM9, LPT1..LPT9, also with an extension or before a colon), or a
// name in the device namespace ("\\.\COM10", "\\.\pipe\x").
bool IsDeviceName(const std::string& name) {
    if (name.size() > 4 && IsSeparator(name[0]) && IsSeparator(name[1]) && name[2] == '.' && IsSeparator(name[3])) {
        return true;
    }
    std::string stem = SplitLast(name).second;
    stem = stem.substr(0, stem.find_first_of(".:"));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (const char* device : {"NUL", "CON", "PRN", "AUX", "CONIN$", "CONOUT$"}) {
        if (SameIgnoringCase(stem, device)) return true;
    }
    if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9') {
        return SameIgnoringCase(stem.substr(0, 3), "COM") || SameIgnoringCase(stem.substr(0, 3), "LPT");
    }
    return false;
}

// The device itself ("CON" for "con.txt" and "C:\x\Con"), to tell whether
// two device names are one device.
std::string DeviceOf(const std::string& name) {
    std::string stem = SplitLast(name).second;
    stem = stem.substr(0, stem.find_first_of(".:"));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = UpperCase(c);
    if (stem == "CONOUT$") return "CON";
    return stem;
}

// A file told by its volume's serial number and its index on that volume.
// The 128-bit identity (FileIdInfo) first, which every current file system
// has; the older 64-bit one otherwise. Wine reports no volume (0) for the
// standard handles it hands down from the Unix side: an unknown volume is
// left out of the comparison there, and the index alone decides.
struct FileIdentity {
    bool wide = false;  // from FileIdInfo
    ULONGLONG volume = 0;
    std::array<unsigned char, 16> index{};

    bool operator==(const FileIdentity& other) const {
        return wide == other.wide && index == other.index &&
               (volume == other.volume || volume == 0 || other.volume == 0);
    }
};

std::optional<FileIdentity> IdentityOf(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    FileIdentity identity;
    FILE_ID_INFO wide{};
    if (::GetFileInformationByHandleEx(handle, FileIdInfo, &wide, sizeof wide) != 0) {
        identity.wide = true;
        identity.volume = wide.VolumeSerialNumber;
        std::copy_n(wide.FileId.Identifier, 16, identity.index.begin());
        return identity;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(handle, &info) == 0) return std::nullopt;
    identity.volume = info.dwVolumeSerialNumber;
    const ULONGLONG index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    for (size_t i = 0; i < 8; ++i) identity.index[i] = static_cast<unsigned char>(index >> (8 * i));
    return identity;
}

std::optional<FileIdentity> IdentityOfName(const std::string& name) {
    if (name.empty() || IsDeviceName(name)) return std::nullopt;
    const HANDLE handle = ::CreateFileW(Wide(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    const std::optional<FileIdentity> identity = IdentityOf(handle);
    ::CloseHandle(handle);
    return identity;
}

DWORD AttributesOf(const std::string& name) { return ::GetFileAttributesW(Wide(name).c_str()); }

bool Exists(const std::string& name) { return AttributesOf(name) != INVALID_FILE_ATTRIBUTES; }

// Two handles of the same kernel object (Windows 10 and later; older systems
// answer no).
bool SameObject(HANDLE first, HANDLE second) {
    using Compare = BOOL(WINAPI*)(HANDLE, HANDLE);
    static const Compare compare = [] {
        const HMODULE kernel = ::GetModuleHandleW(L"kernelbase.dll");
        return kernel == nullptr ? nullptr
                                 : reinterpret_cast<Compare>(
                                       reinterpret_cast<void*>(::GetProcAddress(kernel, "CompareObjectHandles")));
    }();
    return first == second || (compare != nullptr && compare(first, second) != 0);
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
    std::string directory = SplitLast(path).first;
    if (directory.empty()) return ".";
    const bool root = directory.size() == 1 || (directory.size() == 3 && directory[1] == ':');
    if (IsSeparator(directory.back()) && !root) directory.pop_back();
    return directory;
}

bool EndsInSeparator(const std::string& name) { return !name.empty() && IsSeparator(name.back()); }

std::optional<std::string> ResolveExistingName(const std::string& name) {
    // The file system ignores case by itself.
    if (name.empty() || !Exists(name)) return std::nullopt;
    return name;
}

bool SameFile(int fd1, int fd2) {
    const HANDLE first = HandleOf(fd1);
    const HANDLE second = HandleOf(fd2);
    if (first == INVALID_HANDLE_VALUE || second == INVALID_HANDLE_VALUE) return false;
    // A process has one console.
    if (IsConsole(first) || IsConsole(second)) return IsConsole(first) && IsConsole(second);
    // A file on a disk is never a pipe or a device (NUL), whatever identity
    // Wine gives the ones it hands down from the Unix side.
    const bool firstOnDisk = ::GetFileType(first) == FILE_TYPE_DISK;
    if (firstOnDisk != (::GetFileType(second) == FILE_TYPE_DISK)) return false;
    const std::optional<FileIdentity> a = IdentityOf(first);
    const std::optional<FileIdentity> b = IdentityOf(second);
    if (a && b) return *a == *b;
    return SameObject(first, second);
}

bool NameIsFileOf(const std::string& name, int fd) {
    const HANDLE handle = HandleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) return false;
    if (IsDeviceName(name)) return DeviceOf(name) == "CON" && IsConsole(handle);
    const std::optional<FileIdentity> named = IdentityOfName(name);
    const std::optional<FileIdentity> open = IdentityOf(handle);
    return named && open && *named == *open;
}

std::string WithDefaultExtension(const std::string& name, std::string_view lowerExt, std::string_view upperExt) {
    const std::string last = SplitLast(name).second;
    // A name ending in a separator stays as it is, to be refused as a folder.
    if (last.empty() || last.find('.') != std::string::npos || IsDeviceName(name)) return name;
    const bool upper = std::any_of(last.begin(), last.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    return name + std::string(upper ? upperExt : lowerExt);
}

bool IsStandardOutput(const std::string& name) { return NameIsFileOf(name, kStandardOutput); }

namespace {

// The file a symbolic link or junction leads to; the name itself otherwise.
std::string FollowLinks(const std::string& name) {
    const DWORD attributes = AttributesOf(name);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return name;
    const HANDLE handle = ::CreateFileW(Wide(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return name;
    std::wstring path(32768, L'\0');
    const DWORD size = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    ::CloseHandle(handle);
    if (size == 0 || size >= path.size()) return name;
    path.resize(size);
    return Narrow(path);
}

std::wstring FullPath(const std::string& name) {
    const std::wstring wide = Wide(name);
    std::wstring full(32768, L'\0');
    const DWORD size = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (size == 0 || size >= full.size()) return wide;
    full.resize(size);
    return full;
}

}  // namespace

bool SameTarget(const std::string& first, const std::string& second) {
    if (IsDeviceName(first) || IsDeviceName(second)) {
        return IsDeviceName(first) && IsDeviceName(second) && DeviceOf(first) == DeviceOf(second);
    }
    const std::string a = FollowLinks(first);
    const std::string b = FollowLinks(second);
    const std::optional<FileIdentity> identityA = IdentityOfName(a);
    const std::optional<FileIdentity> identityB = IdentityOfName(b);
    if (Exists(a) || Exists(b)) return identityA && identityB && *identityA == *identityB;
    // Neither exists yet: the same last name, which the file system compares
    // ignoring case, in the same folder, told by the folder's identity
    // whatever way it is reached (another spelling, a link, another drive
    // letter for it). The full paths (".." and "." taken out, "/" made "\",
    // trailing dots and blanks dropped, as the system does with a name)
    // give both parts.
    const std::wstring fullA = FullPath(a);
    const std::wstring fullB = FullPath(b);
    const std::string pathA = Narrow(fullA);
    const std::string pathB = Narrow(fullB);
    const std::optional<FileIdentity> folderA = IdentityOfName(DirectoryOf(pathA));
    const std::optional<FileIdentity> folderB = IdentityOfName(DirectoryOf(pathB));
    if (folderA && folderB)
        return *folderA == *folderB && SameIgnoringCase(SplitLast(pathA).second, SplitLast(pathB).second);
    // A folder that cannot be opened takes no file either: the paths decide.
    return ::CompareStringOrdinal(fullA.data(), static_cast<int>(fullA.size()), fullB.data(),
                                  static_cast<int>(fullB.size()), TRUE) == CSTR_EQUAL;
}

// Reading and writing -----------------------------------------------------------

namespace {

// A console delivers typed text as UTF-16; what it gave and the program has
// not read yet, as UTF-8.
std::string consoleTyped;

long ReadConsoleAsUtf8(HANDLE console, char* buffer, size_t size) {
    if (consoleTyped.empty()) {
        wchar_t typed[512];
        DWORD count = 0;
        if (::ReadConsoleW(console, typed, 512, &count, nullptr) == 0) {
            SetErrnoFromSystem();
            return -1;
        }
        // Ctrl-Z at the start of a line ends the input, as the console's
        // programs have it.
        if (count == 0 || typed[0] == 0x1a) return 0;
        consoleTyped = Narrow({typed, count});
    }
    const size_t take = std::min(size, consoleTyped.size());
    std::copy_n(consoleTyped.data(), take, buffer);
    consoleTyped.erase(0, take);
    return static_cast<long>(take);
}

// A console shows UTF-16. What the program writes is UTF-8, cut anywhere by
// its buffers: the start of a character whose rest has not come yet waits
// here, per stream.
std::array<std::string, 3> consolePending;

size_t CompleteUtf8Length(std::string_view text) {
    // At most three bytes at the end can be an unfinished character.
    for (size_t back = 1; back <= std::min<size_t>(3, text.size()); ++back) {
        const unsigned char c = static_cast<unsigned char>(text[text.size() - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? text.size() - back : text.size();
    }
    return text.size();
}

bool WriteConsoleAsUtf16(HANDLE console, int fd, const char* text, size_t size) {
    std::string& pending = consolePending[static_cast<size_t>(fd)];
    pending.append(text, size);
    const size_t complete = CompleteUtf8Length(pending);
    const std::wstring wide = Wide(std::string_view(pending).substr(0, complete));
    pending.erase(0, complete);
    for (size_t done = 0; done < wide.size();) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(wide.size() - done, 8192));
        if (::WriteConsoleW(console, wide.data() + done, chunk, &written, nullptr) == 0) {
            SetErrnoFromSystem();
            return false;
        }
        done += written;
    }
    return true;
}

}  // namespace

long ReadSome(int fd, char* buffer, size_t size) {
    const HANDLE handle = HandleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    if (fd == kStandardInput && IsConsole(handle)) return ReadConsoleAsUtf8(handle, buffer, size);
    DWORD got = 0;
    if (::ReadFile(handle, buffer, static_cast<DWORD>(std::min<size_t>(size, INT_MAX)), &got, nullptr) == 0) {
        // A pipe whose writer has gone has ended.
        if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
        SetErrnoFromSystem();
        return -1;
    }
    return static_cast<long>(got);
}

long ReadAt(int fd, char* buffer, size_t size, std::uint64_t offset) {
    // A read at an offset moves the file's position; the next write must
    // still go where the last one ended.
    const HANDLE handle = HandleOf(fd);
    LARGE_INTEGER position{};
    if (::SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT) == 0) {
        SetErrnoFromSystem();
        return -1;
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const bool read = ::ReadFile(handle, buffer, static_cast<DWORD>(std::min<size_t>(size, INT_MAX)), &got, &at) != 0;
    const DWORD error = ::GetLastError();
    ::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
    if (!read) {
        if (error == ERROR_HANDLE_EOF) return 0;
        errno = ErrnoOf(error);
        return -1;
    }
    return static_cast<long>(got);
}

namespace {

// Writes all of text to a handle that is no console; false with errno set.
bool WriteAllTo(HANDLE handle, const char* text, size_t size) {
    while (size > 0) {
        DWORD written = 0;
        if (::WriteFile(handle, text, static_cast<DWORD>(std::min<size_t>(size, 1u << 30)), &written, nullptr) == 0) {
            SetErrnoFromSystem();
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        text += written;
        size -= written;
    }
    return true;
}

// Console text into a file or a pipe, with every "\n" written as "\r\n", as
// Windows's own programs and the C run-time's text mode write it. The text
// goes through a buffer of the process's own (no allocation, nothing large
// on the stack), which only the run's thread uses: the console's handler
// writes nothing.
bool WriteWithCrLf(HANDLE handle, const char* text, size_t size) {
    static char converted[8192];
    size_t used = 0;
    for (size_t i = 0; i < size; ++i) {
        if (used + 2 > sizeof converted) {
            if (!WriteAllTo(handle, converted, used)) return false;
            used = 0;
        }
        if (text[i] == '\n') converted[used++] = '\r';
        converted[used++] = text[i];
    }
    return WriteAllTo(handle, converted, used);
}

}  // namespace

bool WriteAll(int fd, const char* text, size_t size) {
    const HANDLE handle = HandleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    if (fd >= 0 && fd <= kStandardError && IsConsole(handle)) return WriteConsoleAsUtf16(handle, fd, text, size);
    return WriteAllTo(handle, text, size);
}

std::string ReasonOf(int systemError) {
    // The C run-time of Windows has no text of its own for this one.
    const std::string text = systemError == EOPNOTSUPP ? "Operation not supported" : std::strerror(systemError);
    return text + " (" + std::to_string(systemError) + ")";
}

NameKind KindOfDescriptor(int fd) {
    const HANDLE handle = HandleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) return NameKind::Missing;
    return ::GetFileType(handle) == FILE_TYPE_DISK ? NameKind::RegularFile : NameKind::Other;
}

bool IsPipe(int fd) {
    const HANDLE handle = HandleOf(fd);
    return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_PIPE;
}

int RuntimeErrorNumber(int systemError) {
    if (systemError == ENOSPC || systemError == EFBIG) return 101;
    return systemError;
}

bool CloseDescriptor(int fd) { return ::_close(fd) == 0; }

int OpenForReading(const std::string& name, std::string& path) {
    if (name.empty()) {
        errno = ENOENT;
        return -1;
    }
    const HANDLE handle = ::CreateFileW(Wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS.
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD attributes = AttributesOf(name);
        errno = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                    ? EISDIR
                    : ErrnoOf(::GetLastError());
        return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        return -1;
    }
    path = name;
    return fd;
}

// Files for scratch data ----------------------------------------------------------

namespace {

// A name no other run uses at the same moment.
std::string UniqueSuffix() {
    static unsigned counter = 0;
    const unsigned long long seed =
        (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32) ^ ::GetTickCount64() ^ (++counter * 7919u);
    static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    unsigned long long value = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    for (int i = 0; i < 6; ++i) {
        suffix += kDigits[(value >> 33) % 36];
        value = value * 6364136223846793005ULL + 1442695040888963407ULL;
    }
    return suffix;
}

// Creates a new file of the name prefix + a unique suffix; the handle, with
// the name made, or INVALID_HANDLE_VALUE with errno set.
HANDLE CreateUnique(const std::string& prefix, DWORD access, DWORD share, DWORD flags, std::string& made) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = prefix + UniqueSuffix();
        const HANDLE handle = ::CreateFileW(Wide(name).c_str(), access, share, nullptr, CREATE_NEW, flags, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            made = name;
            return handle;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    SetErrnoFromSystem();
    return INVALID_HANDLE_VALUE;
}

}  // namespace

int OpenScratchFileIn(const std::string& directory) {
    std::string made;
    const HANDLE handle =
        CreateUnique(Join(directory, ".zibrotan-scratch-"), GENERIC_READ | GENERIC_WRITE, 0,
                     FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, made);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) ::CloseHandle(handle);
    return fd;
}

std::string TemporaryDirectory() {
    wchar_t temporary[MAX_PATH + 1];
    const DWORD size = ::GetTempPathW(MAX_PATH + 1, temporary);
    return size > 0 && size <= MAX_PATH ? Narrow({temporary, size}) : std::string(".");
}

// The process ------------------------------------------------------------------------

namespace {

DWORD colourModeBefore = 0;
bool colourModeSet = false;

void RestoreConsoleMode() {
    if (colourModeSet) ::SetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), colourModeBefore);
}

}  // namespace

void PrepareProcess() {
    // A closed standard stream is opened on NUL, so that no file of the run
    // takes its number.
    for (int fd : {kStandardInput, kStandardOutput, kStandardError}) {
        // Closed is no handle, a null one (as Wine hands down a closed Unix
        // descriptor) or one the system does not know.
        const HANDLE handle = HandleOf(fd);
        ::SetLastError(NO_ERROR);
        if (handle != INVALID_HANDLE_VALUE && handle != nullptr && handle != reinterpret_cast<HANDLE>(-2) &&
            (::GetFileType(handle) != FILE_TYPE_UNKNOWN || ::GetLastError() == NO_ERROR)) {
            continue;
        }
        const int opened = ::_open("NUL", fd == kStandardInput ? _O_RDONLY : _O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::_dup2(opened, fd);
            ::_close(opened);
        }
    }
    for (int fd : {kStandardInput, kStandardOutput, kStandardError}) ::_setmode(fd, _O_BINARY);
    // A drive without a medium answers with an error, not a dialog box.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    RemoveTemporariesOnSignals();
}

std::vector<std::string> CommandArguments(int, char**) {
    // The run-time's argv holds the arguments in the ANSI code page, which
    // loses what it cannot show: the UTF-16 command line loses nothing.
    int count = 0;
    LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (words == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(Narrow(words[i]));
    ::LocalFree(words);
    return arguments;
}

bool ColourWanted() {
    if (std::getenv("NO_COLOR") != nullptr) return false;
    if (const char* term = std::getenv("TERM"); term != nullptr && std::strcmp(term, "dumb") == 0) return false;
    // A console that takes the terminal sequences; NUL and files are no
    // console, though the run-time calls NUL a terminal.
    const HANDLE errors = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (errors == INVALID_HANDLE_VALUE || errors == nullptr || ::GetConsoleMode(errors, &mode) == 0) return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
    if (::SetConsoleMode(errors, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) return false;
    colourModeBefore = mode;
    colourModeSet = true;
    std::atexit(RestoreConsoleMode);
    return true;
}

bool IsTerminal(int fd) { return IsConsole(HandleOf(fd)); }

void WriteToStandardErrorAsLastResort(std::string_view text) {
    const HANDLE errors = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (errors == INVALID_HANDLE_VALUE || errors == nullptr) return;
    if (IsConsole(errors)) {
        ::WriteFile(errors, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    } else {
        WriteWithCrLf(errors, text.data(), text.size());
    }
}

// Replaced files ------------------------------------------------------------------------

namespace {

// The temporaries Ctrl-C or Ctrl-Break must remove. The console's handler
// runs on a thread of its own; the lock keeps it and the run from deleting
// and renaming one file at the same time, and is held by the handler until
// the process has ended.
struct TemporarySlot {
    bool inUse = false;
    std::wstring path;
    std::wstring target;
    std::wstring backup;       // a second name of the earlier file while it is kept
    bool existed = false;      // the target existed when the temporary was made
    bool keepEarlier = false;  // the earlier file must be kept until the commit is done
    bool placed = false;       // put in place
    bool backedUp = false;     // backup names the earlier file
};
std::array<TemporarySlot, 4> temporaries;  // the output and the page, with room to spare
CRITICAL_SECTION temporariesLock;
INIT_ONCE temporariesLockReady = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK InitialiseLock(PINIT_ONCE, PVOID, PVOID*) {
    ::InitializeCriticalSection(&temporariesLock);
    return TRUE;
}

void EnterTemporariesLock() {
    ::InitOnceExecuteOnce(&temporariesLockReady, InitialiseLock, nullptr, nullptr);
    ::EnterCriticalSection(&temporariesLock);
}

class TemporariesLocked {
public:
    TemporariesLocked() { EnterTemporariesLock(); }
    ~TemporariesLocked() { ::LeaveCriticalSection(&temporariesLock); }
    TemporariesLocked(const TemporariesLocked&) = delete;
    TemporariesLocked& operator=(const TemporariesLocked&) = delete;
};

BOOL WINAPI RemoveTemporariesAndEnd(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    EnterTemporariesLock();  // kept: the run may not rename now
    // The file is still open; it goes when the process's handle closes.
    for (const TemporarySlot& slot : temporaries) {
        if (slot.inUse && !slot.placed) ::DeleteFileW(slot.path.c_str());
        if (slot.inUse && slot.backedUp) ::DeleteFileW(slot.backup.c_str());
    }
    // The next handler, the system's, ends the process as Ctrl-C does.
    return FALSE;
}

}  // namespace

void RemoveTemporariesOnSignals() { ::SetConsoleCtrlHandler(RemoveTemporariesAndEnd, TRUE); }

std::optional<NameKind> KindOfName(const std::string& name) {
    if (IsDeviceName(name)) return NameKind::Other;
    const DWORD attributes = AttributesOf(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return NameKind::Missing;
        errno = ErrnoOf(error);
        return std::nullopt;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? NameKind::Directory : NameKind::RegularFile;
}

int OpenDirectly(const std::string& name) {
    const HANDLE handle = ::CreateFileW(Wide(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        SetErrnoFromSystem();
        return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) ::CloseHandle(handle);
    return fd;
}

// A folder has no sticky bit: a link is followed wherever it is.
std::optional<std::string> FollowLinksSafely(const std::string& name) { return FollowLinks(name); }

namespace {

// NO_ERROR when the existing file target may be written and renamed over
// now, otherwise the system's error: read-only, no right to write or to
// delete, or held open by a program that shares no writing or no deletion
// (as many editors and viewers hold a file), which the rename that puts the
// new file in place would meet.
DWORD ReplacingRefused(const std::wstring& target) {
    const HANDLE probe =
        ::CreateFileW(target.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return ::GetLastError();
    ::CloseHandle(probe);
    return NO_ERROR;
}

}  // namespace

bool MayReplace(const std::string& target, bool exists) {
    if (!exists) return true;
    if (const DWORD error = ReplacingRefused(Wide(target)); error != NO_ERROR) {
        errno = ErrnoOf(error);
        return false;
    }
    return true;
}

Temporary CreateTemporaryBeside(const std::string& target, bool exists, bool keepEarlier) {
    Temporary made;
    TemporariesLocked locked;
    TemporarySlot* slot = nullptr;
    for (TemporarySlot& candidate : temporaries) {
        if (!candidate.inUse) slot = &candidate;
    }
    if (slot == nullptr) {
        errno = EMFILE;
        return made;
    }
    // A hidden-by-dot name beside the target, short enough for any file
    // system. The handle shares deletion, so that Ctrl-C can remove it.
    const auto [directory, last] = SplitLast(target);
    std::string name;
    const HANDLE handle = CreateUnique(directory + "." + last.substr(0, 200) + ".", GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_ATTRIBUTE_NORMAL, name);
    if (handle == INVALID_HANDLE_VALUE) return made;
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        ::DeleteFileW(Wide(name).c_str());
        errno = EMFILE;
        return made;
    }
    slot->path = Wide(name);
    slot->target = Wide(target);
    slot->backup = slot->path + L"~";
    // The earlier file is kept by a second name while its successor takes
    // its place: a folder whose file system gives no second name (FAT) cannot
    // keep it, and is refused now, tried as it will be done.
    if (exists && keepEarlier) {
        if (::CreateHardLinkW(slot->backup.c_str(), slot->target.c_str(), nullptr) == 0) {
            ::_close(fd);
            ::DeleteFileW(slot->path.c_str());
            errno = EOPNOTSUPP;
            return made;
        }
        ::DeleteFileW(slot->backup.c_str());
    }
    slot->keepEarlier = keepEarlier;
    slot->existed = exists;
    slot->placed = false;
    slot->backedUp = false;
    slot->inUse = true;
    made.fd = fd;
    made.slot = static_cast<int>(slot - temporaries.data());
    return made;
}

int PutInPlace(int slot) {
    TemporariesLocked locked;
    TemporarySlot& temporary = temporaries[static_cast<size_t>(slot)];
    const DWORD earlier = ::GetFileAttributesW(temporary.target.c_str());
    if (earlier != INVALID_FILE_ATTRIBUTES) {
        // A program may have opened the earlier file since it was looked at.
        // Held so, it could not be renamed over, and the second name made
        // below could not be removed either: nothing is done then.
        if (const DWORD error = ReplacingRefused(temporary.target); error != NO_ERROR) return ErrnoOf(error);
        // The earlier file's hidden, system and archive marks stay with the name.
        ::SetFileAttributesW(temporary.path.c_str(),
                             earlier & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                        FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
        // A second name keeps the earlier file, to be brought back when a
        // later file of the run cannot be put in place.
        temporary.backedUp = ::CreateHardLinkW(temporary.backup.c_str(), temporary.target.c_str(), nullptr) != 0;
        // Never replaced without a copy when a later file may fail.
        if (!temporary.backedUp && temporary.keepEarlier) return ErrnoOf(::GetLastError());
    }
    if (::MoveFileExW(temporary.path.c_str(), temporary.target.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
        const int error = ErrnoOf(::GetLastError());
        // The earlier file keeps its name; its second name goes (or, should
        // a program hold the file since the look above, RemoveTemporary
        // tries once more).
        if (temporary.backedUp && ::DeleteFileW(temporary.backup.c_str()) != 0) temporary.backedUp = false;
        return error;
    }
    temporary.placed = true;
    return 0;
}

std::string UndoPutInPlace(int slot) {
    TemporariesLocked locked;
    TemporarySlot& temporary = temporaries[static_cast<size_t>(slot)];
    if (!temporary.placed) return {};
    if (temporary.backedUp) {
        temporary.backedUp = false;
        if (::MoveFileExW(temporary.backup.c_str(), temporary.target.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
            // The second name now holds the only copy of the earlier file:
            // it stays.
            return Narrow(temporary.backup);
        }
    } else if (temporary.existed) {
        return {};  // replaced without a copy: only ever the last file of a commit
    } else if (::MoveFileExW(temporary.target.c_str(), temporary.path.c_str(), 0) == 0) {
        return {};  // a new name that stays holds no earlier file
    }
    temporary.placed = false;
    return {};
}

void RemoveTemporary(int slot) {
    TemporariesLocked locked;
    TemporarySlot& temporary = temporaries[static_cast<size_t>(slot)];
    if (!temporary.placed) ::DeleteFileW(temporary.path.c_str());
    if (temporary.backedUp) ::DeleteFileW(temporary.backup.c_str());
    temporary.inUse = false;
    temporary.placed = false;
    temporary.backedUp = false;
}

void RemoveTemporariesNow() {
    TemporariesLocked locked;
    for (const TemporarySlot& slot : temporaries) {
        if (slot.inUse && !slot.placed) ::DeleteFileW(slot.path.c_str());
    }
}

EndingSignalsHeld::EndingSignalsHeld() { EnterTemporariesLock(); }

EndingSignalsHeld::~EndingSignalsHeld() { ::LeaveCriticalSection(&temporariesLock); }

}  // namespace zibrotan

// The prompts and the console window ----------------------------------------------

namespace zibrotan {

const bool kWindowsConventions = true;

bool NameExists(const std::string& name) { return !name.empty() && Exists(name); }

unsigned ConsoleProcessCount() {
    DWORD processes[4];
    return static_cast<unsigned>(::GetConsoleProcessList(processes, 4));
}

bool RunningUnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace zibrotan

// Console text ------------------------------------------------------------------

namespace zibrotan {

bool WriteConsoleText(int fd, const char* text, size_t size) {
    const HANDLE handle = HandleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    // A console shows "\n" as a line end by itself.
    if (IsConsole(handle)) return WriteAll(fd, text, size);
    return WriteWithCrLf(handle, text, size);
}

}  // namespace zibrotan
