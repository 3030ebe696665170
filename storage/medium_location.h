// Where a storage lies on its medium, whichever tree reaches it: two factory opens of one
// archive or folder give two trees of objects over the same elements, and moves and copies
// between them must see that.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/file_identity.h"

struct IStorage;

namespace ke::storage {

struct MediumLocation {
    enum class Kind { kNone, kArchive, kFolder };
    Kind kind = Kind::kNone;
    // kFolder: the folder, then each folder above it on disk.
    std::vector<win32::FileIdentity> files;
    // kArchive: the archive file by its canonical native path, the key its writers lock on
    // (empty when there is no such file). Every write replaces the file by a rename, so the
    // identity of the file itself does not last: a later file may even reuse it.
    std::string archive;
    // kArchive: the storage's full name in the archive ("" or "a\b\"), lower-cased.
    std::string inside;
};

enum class MediumRelation { kUnrelated, kSame, kInside };

// How `other` lies relative to `mine`: the same storage, inside it (at any depth), or neither.
// Locations that are not known (kNone, a medium that cannot be found) are unrelated.
MediumRelation RelationOf(const MediumLocation& mine, const MediumLocation& other);

// The location of any storage: that of a usable storage of this system, kNone for another.
// Takes the storage's tree lock.
MediumLocation LocationOf(IStorage* storage);

}  // namespace ke::storage
