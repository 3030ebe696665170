#include "storage/stream_on_zip.h"

#include "platform/win32/codepage.h"
#include "storage/ke_storage.h"
#include "storage/reasoned_error.h"
#include "storage/zip_access.h"

namespace ke::storage {

void CKeStreamOnZip::LoadFromZip(const std::wstring& name, CKeStorage* parent) {
    try {
        const std::string entry = parent->GetFullName() + win32::WideToUtf8(name);
        ZipBytes content;
        try {
            ZipExtractEntryToMemory(parent->Tree()->rootName, entry, content,
                                    parent->Tree()->Pin());
        } catch (const ZipEntryTooLarge& e) {
            ThrowWithReason(STG_E_INSUFFICIENTMEMORY, e.what());
        }
        BindLoaded(name, parent, std::move(content));
    } catch (...) {
        Reset();
        throw;
    }
}

void CKeStreamOnZip::Save() {
    CKeStorage* parent = Parent();
    if (!parent)
        return;
    // One rewrite of the archive, in place before the release returns; a failed one leaves the
    // archive as it was.
    ZipWriteEntry(GetArchivePath(), GetFullName(), Content());
    parent->Tree()->written.store(true);
    MarkSaved();
}

}  // namespace ke::storage
