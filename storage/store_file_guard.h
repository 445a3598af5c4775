#pragma once
// The store file stays its owner's. Anyone who can read the file can recover every secret in it,
// so before the database is opened the file and its folder are checked on descriptors (no look-up
// between the check and the use can be swapped by another user):
// - the folder must belong to the effective user and must not be writable by others (else a
//   planted journal or a swapped file could feed us someone else's data);
// - the file must be a regular file of the effective user, not a symbolic link;
// - a file others may read or write is set back to owner-only and the caller is told;
// - a new file is created owner-only (0600).
// Anything refused throws EStoreFileError naming the file; nothing is written then.

#include <cstdint>
#include <string>

namespace ketl {

enum class StoreOpening {
    CreateIfMissing,  // a missing file becomes a new, empty store
    ExistingOnly,     // a missing file is an error naming it (commands that only read)
};

struct StoreFileCheck {
    // What the user should be told about the file; "" when all was well.
    std::string Notice;
    bool Created = false;  // the file did not exist and was made now
    // Identity of the checked file, to make sure the database opened the very same one.
    uint64_t Device = 0;
    uint64_t Inode = 0;
};

// Throws EStoreFileError.
StoreFileCheck CheckStoreFile(const std::string& path, StoreOpening opening);

// A folder of the program's own (the default place): made with mode 0700 when missing and create
// is set; an existing one of the effective user that others may read is made owner-only.
// Throws EStoreFileError naming storeFile when the folder cannot be made.
void MakePrivateFolder(const std::string& folder, const std::string& storeFile, bool create);

// True when path still names the checked file (not a link, same device and inode).
bool SameStoreFile(const std::string& path, const StoreFileCheck& check);

}  // namespace ketl
