// Owners of libzip's handles, each with the function that frees it.
//
// An archive is freed by zip_close only when the close succeeds, so the owner of a zip_t commits
// explicitly (see ZipArchive) and this deleter only ever discards. A source belongs to the archive
// once zip_file_add or zip_file_replace has taken it: release the owner at that moment.
#pragma once

#include <zip.h>

#include "platform/com/owner.h"

namespace ke::storage {

using ZipPtr = ke::Owner<zip_t, zip_discard>;
using ZipFilePtr = ke::Owner<zip_file_t, zip_fclose>;
using ZipSourcePtr = ke::Owner<zip_source_t, zip_source_free>;

}  // namespace ke::storage
