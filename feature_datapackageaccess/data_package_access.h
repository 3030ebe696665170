// CDataPackageAccess: the data package access service (coclass KeDataPackageAccess). It reaches
// the shared services through the broker of its feature base and checks the signatures of
// packing lists before a variant configuration is used; the text that the check leaves for its
// last failure stays until the next check.
//
// Threads: free-threaded. A check runs on the caller's thread; it builds its error text on its
// own and publishes it under a lock when it ends, so concurrent checks each leave a whole text.
//
// It listens to the host's product detection (advised when the broker arrives) and carries the
// connection client of its feature base (advised when the global connection is first asked
// for). FinalRelease closes both clients before any member goes, so an event that arrives on
// another thread meanwhile either finishes first or is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "crypto/rsa_verify.h"
#include "feature_datapackageaccess/product_detection_client.h"
#include "feature_datapackageaccess/signature_check_result.h"
#include "ke_common/objects/oxlet_feature.h"
#include "platform/atl/com_map.h"
#include "platform/atl/object_root.h"

namespace ke {

class CDataPackageAccess : public CComObjectRootEx<CComMultiThreadModel>,
                           public COxletFeature<CDataPackageAccess>,
                           public CProductDetectionClientImpl<CDataPackageAccess> {
public:
    BEGIN_COM_MAP(CDataPackageAccess)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    CDataPackageAccess();
    ~CDataPackageAccess() override;

    // The product-detection and connection clients (data_package_access_clients.cpp).
    // Advises the product-detection events; a failure is reported and ends the initialisation.
    void OnFeatureInitialize() override;
    void FinalRelease();
    void OnProductDetectionProductInformationChangeStarted(bool, bool, bool, LONG, LONG) override;
    // The global connection's name, empty when the chain to it lacks an interface or its last
    // calls fail (a level-2 line says why); the broker's and the features' failures are thrown.
    std::string GetGlobalConnection();

    // The packing-list signature check (signature_check.cpp). The result number of
    // signature_check_result.h; never throws: whatever breaks the check off is reported (error
    // information and a log line) and gives 9.
    datapackage::SignatureCheckResult PerformSignatureCheck(
        const std::wstring& packingListPath) noexcept;
    // The HRESULT of the check's result; sets no error information of its own.
    HRESULT PerformSignatureCheck2(const std::wstring& packingListPath) noexcept;
    // Two characters per byte, positions 0, 2, ... below length. Only "0123456789ABCDEF" count:
    // any other character (lower-case digits too) adds nothing and does not shift the byte.
    void HexStringToByteArray(const char* hex, std::uint8_t* out, std::size_t length) noexcept;
    // The quoted names of the signed files that are missing on disk, joined by ",". Reads the
    // packing list through the framework's configuration access; its failures are thrown.
    std::wstring GetSignedFileNames(const std::wstring& packingListPath);

    // The text that the last check left: the quoted names of the files it failed on.
    std::wstring GetSignatureErrorText() const;

private:
    // The packing-list key from the settings, read anew for every check; without a usable one
    // nothing verifies and one level-1 log line names the setting.
    std::optional<crypto::RsaPublicKeyRecord> BuildSignatureKey();
    // The two forms of signature file; key null verifies nothing.
    int CheckSignatureList(const std::wstring& path, const crypto::RsaPublicKeyRecord* key,
                           std::wstring& text);
    int CheckRawSignature(const std::wstring& path, const crypto::RsaPublicKeyRecord* key,
                          std::wstring& text);
    // A DigitalSignature text of the list, decoded, over the bytes.
    bool VerifyDigits(const std::string& digits, const std::vector<std::uint8_t>& bytes,
                      const crypto::RsaPublicKeyRecord* key) noexcept;
    // The error text of an open failure: the refused name, or the signed files missing on disk.
    std::wstring OpenFailureText(const std::wstring& path, const std::wstring& refusedName);

    void SetSignatureErrorText(std::wstring text) noexcept;

    mutable std::mutex m_signatureErrorLock;
    std::wstring m_signatureErrorText;
};

}  // namespace ke

using ke::CDataPackageAccess;
