/*
 * Compares stamps, not paths: a null status skips the comparison and falls through to the pin's
 * refusal.
 */
#include "storage/archive_pin.h"

#include "ke_common/errors/error_info.h"
#include "ke_common/errors/throw.h"

namespace ke::storage {

void RequirePinnedFile(const ArchivePin& pin, const struct stat* status) {
    if (status && win32::StampOf(*status) == pin.stamp)
        return;
    KE_THROW_IF_FAILED(MakeHr(pin.refusal, pin.refusalInsert));
}

}  // namespace ke::storage
