/*
 * Writes a report page to a file through a 128 KiB buffer, and provides scratch storage that
 * collects bytes to be copied elsewhere later. FileScratch keeps bytes in a 64 KiB buffer
 * allocated on first use. Once that buffer fills, it spills them to an unlinked temporary file,
 * made beside the page or else in the temporary directory. CopyTo then replays everything written,
 * in order, into another sink. Failed writes, reads and temporary-file creation are thrown as a
 * RuntimeFailure at WriteReport.
 */
#include "driver/report_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zibrotan {
namespace {

constexpr size_t kPageBuffer = 1 << 17;
constexpr size_t kScratchBuffer = 1 << 16;
constexpr const char* kPlace = "WriteReport";

// The error number is taken from errno, so Fail must be called before anything else can change
// errno.
[[noreturn]] void Fail() { throw RuntimeFailure{RuntimeErrorNumber(errno), kPlace}; }

// An unlinked file in directory, open for reading and writing; -1 with errno
// set when none can be made there.
int TryTemporary(const std::string& directory) {
#ifdef O_TMPFILE
    const int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
#endif
    // Not every file system has O_TMPFILE: a named file, unlinked at once.
    std::string pattern = directory + "/.zibrotan-report-XXXXXX";
    // The name is unlinked at once, so the file lasts only as long as its descriptor.
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (named >= 0) ::unlink(pattern.c_str());
    return named;
}

// Beside the page first (the page's file system has room for the page), then
// in the temporary directory: a page may be written into a directory that
// takes no new files.
int OpenTemporary(const std::string& directory) {
    int fd = TryTemporary(directory);
    if (fd < 0) {
        // The first error is kept and restored if the fallback also fails, so the report names the
        // failure in the page's own directory.
        const int error = errno;
        const char* temporary = std::getenv("TMPDIR");
        fd = TryTemporary(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp");
        if (fd < 0) errno = error;
    }
    if (fd < 0) Fail();
    return fd;
}

class FileScratch final : public Scratch {
public:
    explicit FileScratch(const std::string& directory) : directory_(directory) {}
    ~FileScratch() override {
        if (fd_ >= 0) ::close(fd_);
    }

    void Write(std::string_view bytes) override {
        // The buffer is allocated on the first write, so a scratch that is never written uses no
        // buffer memory.
        if (!buffer_) buffer_ = std::make_unique<char[]>(kScratchBuffer);
        while (!bytes.empty()) {
            if (used_ == kScratchBuffer) Spill();
            const size_t take = std::min(bytes.size(), kScratchBuffer - used_);
            std::memcpy(buffer_.get() + used_, bytes.data(), take);
            used_ += take;
            bytes.remove_prefix(take);
        }
    }

    void CopyTo(ByteSink& to) override {
        if (fd_ < 0) {
            // Nothing was spilled, so the buffered bytes are the whole content and go straight to
            // the sink.
            if (used_ > 0) to.Write({buffer_.get(), used_});
            return;
        }
        // Spilling the rest first puts every byte in the file. pread from offset 0 then reuses the
        // now-empty buffer and leaves the file offset at the end for further writes.
        Spill();
        for (off_t offset = 0;;) {
            const ssize_t got = ::pread(fd_, buffer_.get(), kScratchBuffer, offset);
            if (got < 0) {
                if (errno == EINTR) continue;
                Fail();
            }
            if (got == 0) break;
            to.Write({buffer_.get(), static_cast<size_t>(got)});
            offset += got;
        }
    }

private:
    void Spill() {
        // The temporary file is made only on the first spill.
        if (fd_ < 0) fd_ = OpenTemporary(directory_);
        if (!WriteAll(fd_, buffer_.get(), used_)) Fail();
        used_ = 0;
    }

    std::string directory_;
    int fd_ = -1;
    size_t used_ = 0;
    std::unique_ptr<char[]> buffer_;
};

}  // namespace

std::unique_ptr<Scratch> TempScratchFactory::Open() { return std::make_unique<FileScratch>(directory_); }

ReportFile::~ReportFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool ReportFile::Create(const std::string& name, const InputFile& input, std::string& reason) {
    // Not truncated on opening: it might be the source itself.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    // The file is checked after opening, by device and inode, so any name or link that reaches the
    // source is caught before truncation could empty it.
    if (input.IsOpen() && SameFile(fd, input.Descriptor())) {
        ::close(fd);
        reason = "it is the input file";
        return false;
    }
    struct stat info {};
    // Only a regular file is truncated; a device or pipe is written as it is.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0) {
        reason = std::strerror(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    name_ = name;
    buffer_ = std::make_unique<char[]>(kPageBuffer);
    return true;
}

bool ReportFile::IsFile(const std::string& name) const {
    return fd_ >= 0 && NameIsFileOf(name, fd_);
}

std::string ReportFile::Directory() const {
    const size_t slash = name_.rfind('/');
    if (slash == std::string::npos) return ".";
    // Examples: "out/page.txt" gives "out", "/page.txt" gives "/", and "page.txt" gives ".".
    return slash == 0 ? "/" : name_.substr(0, slash);
}

void ReportFile::Discard() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(name_.c_str());
}

void ReportFile::Write(std::string_view bytes) {
    // When the bytes do not fit, the buffer is written out first so order is kept. A piece at
    // least as large as the whole buffer then goes straight to the file.
    if (used_ + bytes.size() > kPageBuffer) {
        WriteOut();
        if (bytes.size() >= kPageBuffer) {
            if (!WriteAll(fd_, bytes.data(), bytes.size())) Fail();
            return;
        }
    }
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
}

void ReportFile::WriteOut() {
    const size_t size = used_;
    // used_ is cleared before writing, so a thrown failure leaves nothing to be written twice.
    used_ = 0;
    if (!WriteAll(fd_, buffer_.get(), size)) Fail();
}

void ReportFile::Close() {
    WriteOut();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail();
}

}  // namespace zibrotan
