/*
 * Compares two places on a medium and finds the place of a given storage. LocationOf produces the
 * values that RelationOf compares, and anything it cannot place comes out as unrelated.
 */
#include "storage/medium_location.h"

#include <algorithm>

#include "storage/ke_storage.h"

namespace ke::storage {

// The order of arguments matters: when `mine` lies inside `other`, the result is kUnrelated.
MediumRelation RelationOf(const MediumLocation& mine, const MediumLocation& other) {
    if (mine.kind == MediumLocation::Kind::kNone || mine.kind != other.kind)
        return MediumRelation::kUnrelated;
    if (mine.kind == MediumLocation::Kind::kArchive) {
        // The trailing separator makes the prefix test exact: "a\" contains "a\b\" but not "ab\".
        // An empty `inside`, the archive's root, contains every other.
        if (mine.archive.empty() || mine.archive != other.archive ||
            !other.inside.starts_with(mine.inside))
            return MediumRelation::kUnrelated;
        return other.inside.size() == mine.inside.size() ? MediumRelation::kSame
                                                         : MediumRelation::kInside;
    }
    if (mine.files.empty() || other.files.empty())
        return MediumRelation::kUnrelated;
    if (mine.files.front() == other.files.front())
        return MediumRelation::kSame;
    // The first entry is the folder itself, so the search covers only the folders above it.
    const bool below = std::find(other.files.begin() + 1, other.files.end(), mine.files.front()) !=
                       other.files.end();
    return below ? MediumRelation::kInside : MediumRelation::kUnrelated;
}

MediumLocation LocationOf(IStorage* storage) {
    auto* own = dynamic_cast<CKeStorage*>(storage);
    if (!own || !own->Tree())
        return {};
    // The state is checked under the same lock that covers reading the location.
    std::lock_guard lock(own->Tree()->lock);
    if (own->State() != StorageState::kInitialized)
        return {};
    return own->Location();
}

}  // namespace ke::storage
