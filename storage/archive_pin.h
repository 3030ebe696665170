// A storage tree held to one state of its archive file.
//
// A tree over an archive that was verified (a signed archive whose stamp a check recorded)
// reads the archive by its path long after the check: each read session opens the file anew.
// The tree's pin makes every such session compare what fstat says of the descriptor it opened
// with the verified stamp, so a file renamed over the archive, or changed in place, is refused
// rather than read. A tree without a pin reads the file at its path, whatever it is.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/com/hresult.h"
#include "platform/win32/confined_file.h"

namespace ke::storage {

struct ArchivePin {
    // The file as it was verified.
    win32::FileStamp stamp;
    // How a read that finds another file (or none) is refused: this code, with this insert in
    // its error information.
    HRESULT refusal = E_FAIL;
    std::wstring refusalInsert;
};

// Throws the pin's refusal (Zor::CHrException, error information set) unless `status` (what
// fstat says of the descriptor a read session opened; null when no file is at the path) is
// the pinned file.
void RequirePinnedFile(const ArchivePin& pin, const struct stat* status);

}  // namespace ke::storage
