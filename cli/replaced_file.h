// The files a run writes under a name (the CALM output and the review page):
// complete or absent. The policy is here, once, for every system; the system
// parts give only the means (platform.h).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace zibrotan {

// A regular file, new or existing, is written to a temporary beside it and
// takes its name only in CommitAll, so that a run that fails or is
// interrupted leaves any earlier file as it was. A device or a pipe is
// written directly. What cannot be replaced that way (no temporary can be
// made beside it, its directory forbids the rename, it is append-only or
// immutable) is refused before anything is written: there is no writing in
// place.
class ReplacedFile {
public:
    ReplacedFile() = default;
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;
    ~ReplacedFile() { Discard(); }

    // False, with reason set, when name cannot be written this way. A
    // symbolic link stays a link: the file it points to is replaced.
    // keepEarlier: a file that a later one of the same commit may follow
    // must be able to bring its earlier file back; the last needs not.
    bool Open(const std::string& name, std::string& reason, bool keepEarlier);
    // The name as it was given.
    const std::string& Name() const { return name_; }
    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    // The directory of the file finally written, without a final separator.
    std::string Directory() const;
    // Closes the file, which then waits for CommitAll; 0 or the system's
    // error number.
    int Finish();
    // Closes and removes the temporary; never the name.
    void Discard();

    // What CommitAll could not do.
    struct CommitFailure {
        int error = 0;                       // the system's error number; 0 when all is in place
        const ReplacedFile* file = nullptr;  // the file that could not be put in place
        // Earlier files that could not be brought back: each one's name and
        // the path it is kept under (never removed).
        std::vector<std::pair<std::string, std::string>> keptAside;
    };

    // Puts every finished file in place in the order given, with the ending
    // signals held, and removes the temporaries. At the first failure the
    // files already put in place are brought back, and no name is left half
    // new; an earlier file that cannot be brought back stays where it was
    // kept, and is named.
    friend CommitFailure CommitAll(std::initializer_list<ReplacedFile*> files);

private:
    int fd_ = -1;
    int slot_ = -1;  // the temporary's; -1 when written directly
    std::string name_;
    std::string target_;
};

ReplacedFile::CommitFailure CommitAll(std::initializer_list<ReplacedFile*> files);

}  // namespace zibrotan
