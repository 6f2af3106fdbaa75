#include "cli/replaced_file.h"

#include <cerrno>
#include <vector>

#include "cli/platform.h"

namespace zibrotan {

bool ReplacedFile::Open(const std::string& name) {
    Discard();
    if (name.empty()) {
        errno = ENOENT;
        return false;
    }
    if (EndsInSeparator(name)) {
        errno = EISDIR;
        return false;
    }
    // A name too long, or under something that is no directory, is refused
    // now rather than when the finished file is put in place.
    const std::optional<NameKind> kind = KindOfName(name);
    if (!kind) return false;
    if (*kind == NameKind::Directory) {
        errno = EISDIR;
        return false;
    }
    if (*kind == NameKind::Other) {
        target_ = name;
        fd_ = OpenDirectly(name);
        return fd_ >= 0;
    }
    // A standard stream's file is written through its descriptor or not at
    // all (the command decides which): never reopened and cut.
    for (int fd = kStandardInput; fd <= kStandardError && *kind == NameKind::RegularFile; ++fd) {
        if (NameIsFileOf(name, fd)) {
            errno = EBUSY;
            return false;
        }
    }
    const std::optional<std::string> target = FollowLinksSafely(name);
    if (!target) return false;
    const bool exists = *kind == NameKind::RegularFile;
    if (!MayReplace(*target, exists)) return false;
    const Temporary temporary = CreateTemporaryBeside(*target, exists);
    if (temporary.fd < 0) return false;
    target_ = *target;
    fd_ = temporary.fd;
    slot_ = temporary.slot;
    return true;
}

std::string ReplacedFile::Directory() const { return DirectoryOf(target_); }

int ReplacedFile::Finish() {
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

int CommitAll(std::initializer_list<ReplacedFile*> files) {
    int error = 0;
    {
        const EndingSignalsHeld held;
        std::vector<ReplacedFile*> done;
        for (ReplacedFile* file : files) {
            if (file->fd_ >= 0) error = file->Finish();
            if (error != 0) break;
            if (file->slot_ < 0) continue;
            error = PutInPlace(file->slot_);
            if (error != 0) break;
            done.push_back(file);
        }
        if (error != 0) {
            for (auto file = done.rbegin(); file != done.rend(); ++file) UndoPutInPlace((*file)->slot_);
        }
        for (ReplacedFile* file : files) file->Discard();
    }
    return error;
}

}  // namespace zibrotan
