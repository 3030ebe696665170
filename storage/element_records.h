// The records of a storage listing: one per element, the first record of a name winning.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"

struct IStorage;

namespace ke::storage {

struct StorageElementRecord {
    std::string name;  // as listed (narrow)
    std::string key;   // the name lower-cased: the element's identity within one listing
    DWORD type = 0;    // STGTY_STORAGE or STGTY_STREAM
    std::uint64_t size = 0;
};

// Records in the order they were added; a record whose key is already there is dropped.
class ElementRecords {
public:
    void Add(std::string name, DWORD type, std::uint64_t size);
    const std::vector<StorageElementRecord>& Records() const { return records_; }
    std::vector<StorageElementRecord> Take() { return std::move(records_); }

private:
    std::vector<StorageElementRecord> records_;
    std::set<std::string> keys_;
};

std::string ElementKey(std::string_view name);

// Entry E lies directly in the folder `fullName` ("" for the archive's root, else "A\B\"):
// E without blanks and backslashes at both ends, up to and including its last backslash,
// equals the full name (case-insensitively).
bool IsDirectChildEntry(std::string_view entry, std::string_view fullName);
// The first folder component of E below `fullName`, or "" when E is no deeper than a direct
// child.
std::string FirstComponentBelow(std::string_view entry, std::string_view fullName);

// Any storage's elements through its public interface: EnumElements, then Next one at a time.
// A failed EnumElements throws Zor::CHrUnhandledException with 0x840E0001; the refusal of a
// storage held to an archive file that changed (archive_pin.h) is thrown as it came.
std::vector<StorageElementRecord> ListStorageElements(IStorage* storage);
struct RecordsByType {
    std::vector<StorageElementRecord> streams;
    std::vector<StorageElementRecord> storages;
};
RecordsByType ListStorageElementsByType(IStorage* storage);

}  // namespace ke::storage
