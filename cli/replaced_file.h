// The files a run writes under a name (the CALM output and the review page):
// complete or absent. The policy is here, once, for every system; the system
// parts give only the means (platform.h).
#pragma once

#include <initializer_list>
#include <string>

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

    // False with errno set when name cannot be written this way. A symbolic
    // link stays a link: the file it points to is replaced.
    bool Open(const std::string& name);
    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    // The directory of the file finally written, without a final separator.
    std::string Directory() const;
    // Closes the file, which then waits for CommitAll; 0 or the system's
    // error number.
    int Finish();
    // Closes and removes the temporary; never the name.
    void Discard();

    // Puts every finished file in place in the order given, with the ending
    // signals held, and removes the temporaries. 0, or the system's error
    // number of the first failure: the files already put in place are then
    // brought back where the system can, and no name is left half new.
    friend int CommitAll(std::initializer_list<ReplacedFile*> files);

private:
    int fd_ = -1;
    int slot_ = -1;  // the temporary's; -1 when written directly
    std::string target_;
};

int CommitAll(std::initializer_list<ReplacedFile*> files);

}  // namespace zibrotan
