// Zip archives through the zip layer: any file lists its entries or fails with the system's
// exception; an entry that extracts has exactly the size the directory lists for it. Names
// compare without regard to case, so a name finds the first of its twins.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/input_file.h"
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
            KE_FUZZ_CHECK(found.name != entry.name || found.size == entry.size);
            ZipBytes content;
            ZipExtractEntryToMemory(file.native(), entry.name, content);
            KE_FUZZ_CHECK(content.size() == found.size);
        } catch (const std::exception&) {
            // A damaged entry is refused with a message.
        }
    }
    return 0;
}
