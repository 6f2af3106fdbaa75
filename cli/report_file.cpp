#include "cli/report_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zibrotan {
namespace {

constexpr size_t kPageBuffer = 1 << 17;
constexpr size_t kScratchBuffer = 1 << 16;
constexpr const char* kPlace = "WriteReport";

[[noreturn]] void Fail() { throw RuntimeFailure{RuntimeErrorNumber(errno), kPlace}; }

// Beside the page first (the page's file system has room for the page), then
// in the temporary directory: a page may be written into a directory that
// takes no new files. The first failure is the one told.
int OpenScratchFile(const std::string& directory) {
    int fd = OpenScratchFileIn(directory);
    if (fd < 0) {
        const int error = errno;
        fd = OpenScratchFileIn(TemporaryDirectory());
        if (fd < 0) errno = error;
    }
    return fd;
}

class FileScratch final : public Scratch {
public:
    explicit FileScratch(const std::string& directory) : directory_(directory) {}
    // With its buffer and its file made now; false with errno set when
    // either cannot be.
    bool MakeReady() {
        buffer_ = std::make_unique_for_overwrite<char[]>(kScratchBuffer);
        fd_ = OpenScratchFile(directory_);
        return fd_ >= 0;
    }
    ~FileScratch() override {
        if (fd_ >= 0) CloseDescriptor(fd_);
    }

    void Write(std::string_view bytes) override {
        if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kScratchBuffer);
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
            if (used_ > 0) to.Write({buffer_.get(), used_});
            return;
        }
        Spill();
        for (std::uint64_t offset = 0;;) {
            const long got = ReadAt(fd_, buffer_.get(), kScratchBuffer, offset);
            if (got < 0) Fail();
            if (got == 0) break;
            to.Write({buffer_.get(), static_cast<size_t>(got)});
            offset += static_cast<std::uint64_t>(got);
        }
    }

private:
    void Spill() {
        if (fd_ < 0) fd_ = OpenScratchFile(directory_);
        if (fd_ < 0) Fail();
        if (!WriteAll(fd_, buffer_.get(), used_)) Fail();
        used_ = 0;
    }

    std::string directory_;
    int fd_ = -1;
    size_t used_ = 0;
    std::unique_ptr<char[]> buffer_;
};

}  // namespace

bool FileScratchFactory::Reserve(const std::string& directory, size_t count) {
    directory_ = directory;
    while (ready_.size() < count) {
        auto scratch = std::make_unique<FileScratch>(directory_);
        if (!scratch->MakeReady()) return false;
        ready_.push_back(std::move(scratch));
    }
    return true;
}

std::unique_ptr<Scratch> FileScratchFactory::Open() {
    if (ready_.empty()) return std::make_unique<FileScratch>(directory_.empty() ? TemporaryDirectory() : directory_);
    std::unique_ptr<Scratch> scratch = std::move(ready_.back());
    ready_.pop_back();
    return scratch;
}

ReportFile::~ReportFile() = default;  // an unfinished page discards itself

bool ReportFile::Create(const std::string& name, const InputFile& input, std::string& reason) {
    if (input.IsOpen() && NameIsFileOf(name, input.Descriptor())) {
        reason = "it is the input file";
        return false;
    }
    // Standard error carries the diagnostics, whatever it is (a file, a pipe,
    // a terminal): the page is never mixed with them. (A device that keeps
    // nothing, such as the null device, mixes nothing.)
    if (NameIsFileOf(name, kStandardError) && (KindOfDescriptor(kStandardError) == NameKind::RegularFile ||
                                               IsPipe(kStandardError) || IsTerminal(kStandardError))) {
        reason = "it is standard error's file";
        return false;
    }
    // A standard stream's file is never reopened and cut (standard output's
    // is written through its descriptor, as the command decides).
    // Put in place before the output, whose failure then brings back the
    // earlier page.
    if (!file_.Open(name, reason, true)) return false;
    fd_ = file_.Descriptor();
    buffer_ = std::make_unique_for_overwrite<char[]>(kPageBuffer);
    return true;
}

void ReportFile::UseStandardOutput() {
    fd_ = kStandardOutput;
    buffer_ = std::make_unique_for_overwrite<char[]>(kPageBuffer);
}

void ReportFile::Write(std::string_view bytes) {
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
    used_ = 0;
    if (!WriteAll(fd_, buffer_.get(), size)) Fail();
}

void ReportFile::Finish() {
    WriteOut();
    fd_ = -1;
    if (const int error = file_.Finish(); error != 0) {
        errno = error;
        Fail();
    }
}

}  // namespace zibrotan
