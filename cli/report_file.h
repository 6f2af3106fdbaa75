// The review page's files: the page itself, written through a large buffer,
// and the scratch files that hold its rows until the summary is written.
// Every failure of either ends the run with "Runtime error NNN at
// WriteReport.".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/replaced_file.h"
#include "cli/streams.h"
#include "report/byte_sink.h"

namespace zibrotan {

class ReportFile final : public ByteSink {
public:
    ReportFile() = default;
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;
    ~ReportFile() override;

    // Makes ready to write the page of exactly this name, which takes its
    // place only in CommitAll. False, with reason set, when it cannot be
    // created, or is the input file itself or a standard stream's file.
    bool Create(const std::string& name, const InputFile& input, std::string& reason);
    // The page on standard output, written through its descriptor.
    void UseStandardOutput();
    bool IsOpen() const { return fd_ >= 0; }
    // The directory the page is in, where its scratch files go.
    std::string Directory() const { return file_.IsOpen() ? file_.Directory() : TemporaryDirectory(); }
    // Drops the page, leaving any earlier file of its name as it was: for a
    // run that ends before translating.
    void Discard() {
        file_.Discard();
        fd_ = -1;
    }

    void Write(std::string_view bytes) override;
    // Writes out what is buffered and closes; the page then waits for
    // CommitAll.
    void Finish();
    ReplacedFile& File() { return file_; }

private:
    void WriteOut();

    ReplacedFile file_;
    int fd_ = -1;
    size_t used_ = 0;
    std::unique_ptr<char[]> buffer_;
};

// Scratch streams that stay in memory up to one buffer and then go on in an
// unlinked temporary file in the given directory, which vanishes with the
// program whatever way it ends.
class FileScratchFactory final : public ScratchFactory {
public:
    FileScratchFactory() = default;
    // Makes count streams ready now, each with its buffer and its file, so
    // that the run cannot run out of either part way: false with errno set
    // when they cannot all be made.
    bool Reserve(const std::string& directory, size_t count);
    std::unique_ptr<Scratch> Open() override;

private:
    std::string directory_;
    std::vector<std::unique_ptr<Scratch>> ready_;
};

}  // namespace zibrotan
