// The result numbers of the packing-list signature check and their HRESULTs.
#pragma once

#include "platform/com/types.h"

namespace ke::datapackage {

enum SignatureCheckResult : int {
    kSignaturesValid = 0,
    kPackingListUnreadable =
        9,                   // cannot be loaded or parsed, a query fails, or the check broke off
    kNoSignatureEntry = 10,  // no signature file entry (or more than one)
    kFileNotOpened = 11,     // a file to be checked cannot be opened or is refused
    kRawSignatureInvalid = 13,
    kSignaturesInvalid = 14,    // one or more signatures of the signature list
    kSignatureFileUnfit = 15,   // cannot be read or does not fit the packing list
    kOptionalFileMissing = 16,  // between the steps only: the file is skipped
    kNoXmlParser = 17,
    kOwnSignatureNameCase = 19,  // the packing list's own signature names it in another case
    kNoSignatureFile = 20,
    kSignedFileEmpty = 21,
};

// S_OK for 0, 0x840E0810 to 0x840E0819 for the failures, 0x840E0801 for any other number.
HRESULT HrFromSignatureCheckResult(int result) noexcept;

}  // namespace ke::datapackage
