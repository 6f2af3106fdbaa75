/*
 * Opens a name for writing and puts it in place whole. Open checks the name and then either opens
 * a device or pipe directly, or makes a temporary beside the target a symbolic link leads to.
 * Finish closes the descriptor. CommitAll then renames each temporary over its name with the
 * ending signals held. At a failure it undoes the renames already made, newest first. Discard
 * closes and drops any temporary left over.
 */
#include "cli/replaced_file.h"

#include <cerrno>
#include <vector>

#include "cli/platform.h"

namespace zibrotan {

namespace {

// A failure of the system, as the reason a name cannot be used.
bool Refused(std::string& reason) {
    // Returning false lets callers write `return Refused(reason)` or `fd_ >= 0 ||
    // Refused(reason)`.
    reason = ReasonOf(errno);
    return false;
}

// Sets errno first so a check the code makes itself is told like a system failure.
bool Refused(std::string& reason, int error) {
    errno = error;
    return Refused(reason);
}

}  // namespace

bool ReplacedFile::Open(const std::string& name, std::string& reason, bool keepEarlier) {
    // Any earlier open of this object is dropped first, so no temporary of it is left behind.
    Discard();
    if (name.empty()) return Refused(reason, ENOENT);
    if (EndsInSeparator(name)) return Refused(reason, EISDIR);
    // A name too long, or under something that is no directory, is refused
    // now rather than when the finished file is put in place.
    const std::optional<NameKind> kind = KindOfName(name);
    if (!kind) return Refused(reason);
    if (*kind == NameKind::Directory) return Refused(reason, EISDIR);
    name_ = name;
    // A device or pipe has no slot, so CommitAll only closes it.
    if (*kind == NameKind::Other) {
        target_ = name;
        fd_ = OpenDirectly(name);
        return fd_ >= 0 || Refused(reason);
    }
    // A standard stream's file is written through its descriptor or not at
    // all (the command decides which): never reopened and cut.
    static constexpr const char* kStreamFiles[] = {"it is standard input's file", "it is standard output's file",
                                                   "it is standard error's file"};
    // Only an existing regular file can be a standard stream's file; each of the three streams is
    // checked against it.
    for (int fd = kStandardInput; fd <= kStandardError && *kind == NameKind::RegularFile; ++fd) {
        if (NameIsFileOf(name, fd)) {
            reason = kStreamFiles[fd];
            return false;
        }
    }
    const std::optional<std::string> target = FollowLinksSafely(name);
    if (!target) return Refused(reason);
    const bool exists = *kind == NameKind::RegularFile;
    if (!MayReplace(*target, exists)) return Refused(reason);
    const Temporary temporary = CreateTemporaryBeside(*target, exists, keepEarlier);
    if (temporary.fd < 0) {
        // EOPNOTSUPP gets its own reason: the earlier file could not be kept, as keepEarlier
        // asked. Other failures give the system's reason.
        if (errno != EOPNOTSUPP) return Refused(reason);
        reason = "its earlier file could not be kept while the new one takes its place: " + ReasonOf(errno);
        return false;
    }
    target_ = *target;
    fd_ = temporary.fd;
    slot_ = temporary.slot;
    return true;
}

std::string ReplacedFile::Directory() const { return DirectoryOf(target_); }

int ReplacedFile::Finish() {
    // A closed or never-opened file gives 0, so finishing twice does no harm.
    if (fd_ < 0) return 0;
    const int fd = fd_;
    fd_ = -1;
    return CloseDescriptor(fd) ? 0 : errno;
}

void ReplacedFile::Discard() {
    if (fd_ >= 0) CloseDescriptor(fd_);
    fd_ = -1;
    if (slot_ < 0) return;
    RemoveTemporary(slot_);
    slot_ = -1;
}

ReplacedFile::CommitFailure CommitAll(std::initializer_list<ReplacedFile*> files) {
    ReplacedFile::CommitFailure failure;
    {
        const EndingSignalsHeld held;
        std::vector<ReplacedFile*> done;
        for (ReplacedFile* file : files) {
            if (file->fd_ >= 0) failure.error = file->Finish();
            if (failure.error == 0 && file->slot_ >= 0) failure.error = PutInPlace(file->slot_);
            if (failure.error != 0) {
                failure.file = file;
                break;
            }
            // Only files whose temporary took the name are undone; done keeps them in commit
            // order, so undoing runs backwards.
            if (file->slot_ >= 0) done.push_back(file);
        }
        if (failure.error != 0) {
            for (auto file = done.rbegin(); file != done.rend(); ++file) {
                std::string keptAs = UndoPutInPlace((*file)->slot_);
                // A non-empty result is the name the earlier file stays under, joined to its
                // directory unless that is ".".
                if (keptAs.empty()) continue;
                const std::string directory = (*file)->Directory();
                failure.keptAside.emplace_back((*file)->Name(), directory == "." ? keptAs : directory + "/" + keptAs);
            }
        }
        // Every file is discarded, committed or not, before the held signals are released at the
        // brace.
        for (ReplacedFile* file : files) file->Discard();
    }
    return failure;
}

}  // namespace zibrotan
