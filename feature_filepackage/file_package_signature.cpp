#include "crypto/rsa_key_setting.h"
#include "feature_filepackage/file_package.h"
#include "feature_filepackage/file_package_hresults.h"
#include "feature_filepackage/manifest_signature.h"
#include "feature_filepackage/whole_file.h"
#include "ke_common/log/function_trace.h"
#include "ke_common/errors/method_boundary.h"
#include "platform/atl/best_effort.h"
#include "platform/win32/path_text.h"
#include "storage/stream_limit.h"

namespace ke::filepackage {

HRESULT CFilePackage::CheckFplSignature(std::vector<std::uint8_t>& manifest) try {
    CFunctionTrace trace("CFilePackage::CheckFplSignature", GetLogWrapper());
    std::wstring path;
    {
        std::lock_guard lock(lock_);
        path = path_;
    }
    // The manifest that the search found, opened beneath its folder as a regular file.
    const auto file =
        win32::OpenConfined(win32::PathRemoveFileSpec(path), win32::PathFileName(path));
    const std::uint64_t limit = storage::StreamMemoryLimit();
    if (file && file.file->size() > limit)
        return Error(KE_E_FP_FILE_ACCESS,
                     path + L" (" + AboveLimitText(file.file->size(), limit) + L")");
    if (!file || !ReadWholeFile(*file.file, manifest, nullptr, limit))
        return Error(KE_E_FP_FILE_ACCESS, path);
    const std::optional<crypto::RsaPublicKeyRecord> key = BuildSignatureKey();
    if (!key || !ManifestSignatureValid(manifest, *key)) {
        manifest = {};
        return Error(KE_E_FP_BAD_SIGNATURE, path);
    }
    return S_OK;
}
KE_CATCH_RETURN()

std::optional<crypto::RsaPublicKeyRecord> CFilePackage::BuildSignatureKey() {
    crypto::RsaKeySetting setting = crypto::ReadRsaKeySetting("file package", kFilePackageKeyValue,
                                                              kFilePackageKeyExponentValue);
    // The caller sees only the signature error; the reason for a missing key goes to the log.
    if (!setting.key)
        atl::BestEffort(
            [&] { GetLogWrapper()->Log(1, CLogEntry::FromText(setting.problem.c_str())); });
    return std::move(setting.key);
}

}  // namespace ke::filepackage
