// Owners of libzip's handles, one deleter per handle type.
//
// An archive is freed by zip_close only when the close succeeds, so the owner of a zip_t commits
// explicitly (see ZipArchive) and this deleter only ever discards. A source belongs to the archive
// once zip_file_add or zip_file_replace has taken it: release the owner at that moment.
#pragma once

#include <zip.h>

#include <memory>

namespace ke::storage {

struct ZipDiscard {
    void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};
struct ZipFileClose {
    void operator()(zip_file_t* file) const noexcept { zip_fclose(file); }
};
struct ZipSourceFree {
    void operator()(zip_source_t* source) const noexcept { zip_source_free(source); }
};

using ZipPtr = std::unique_ptr<zip_t, ZipDiscard>;
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileClose>;
using ZipSourcePtr = std::unique_ptr<zip_source_t, ZipSourceFree>;

}  // namespace ke::storage
