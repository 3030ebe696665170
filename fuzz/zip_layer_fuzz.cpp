// Zip archives through the zip layer: any file lists its entries or fails with the system's
// exception; an entry that extracts has exactly the size the directory lists for it. Names
// compare without regard to case, so a name finds the first of its twins (an archive may also
// hold one name twice, each with a size of its own).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/input_file.h"
#include "platform/win32/strings.h"
#include "storage/zip_access.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ke::storage;
    const ke::fuzz::InputFile file(data, size, ".zip");
    std::vector<ZipEntryInfo> entries;
    try {
        ZipListEntries(file.native(), entries);
    } catch (const std::exception&) {
        return 0;  // not an archive: refused with a message
    }
    for (const ZipEntryInfo& entry : entries) {
        try {
            ZipEntryInfo found;
            if (!ZipFindEntrySize(file.native(), entry.name, found))
                continue;
            const ZipEntryInfo* first = &entry;
            for (const ZipEntryInfo& other : entries) {
                if (ke::win32::EqualsNoCase(other.name, entry.name)) {
                    first = &other;
                    break;
                }
            }
            KE_FUZZ_CHECK(found.name != first->name || found.size == first->size);
            ZipBytes content;
            ZipExtractEntryToMemory(file.native(), entry.name, content);
            KE_FUZZ_CHECK(content.size() == found.size);
        } catch (const std::exception&) {
            // A damaged entry is refused with a message.
        }
    }
    return 0;
}
