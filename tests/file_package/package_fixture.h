// The fixture of the file package tests: the server with a framework and broker, a package
// folder, a manifest key in the settings file, and manifests signed at test time.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/framework/server_fixture.h"
#include "typelib/file_package.h"

namespace ke::test {

inline constexpr HRESULT kInvalidArgument = static_cast<HRESULT>(0x840E2000u);
inline constexpr HRESULT kDigestMismatch = static_cast<HRESULT>(0x840E2001u);
inline constexpr HRESULT kFileAccess = static_cast<HRESULT>(0x840E2003u);
inline constexpr HRESULT kBadSignature = static_cast<HRESULT>(0x840E2004u);
inline constexpr HRESULT kEmptyFolder = static_cast<HRESULT>(0x840E2005u);
inline constexpr HRESULT kUnexpected = static_cast<HRESULT>(0x840E0003u);
inline constexpr HRESULT kNotFound = static_cast<HRESULT>(0x840E0702u);
inline constexpr HRESULT kParseFailed = static_cast<HRESULT>(0x840E0705u);

// Two RSA keys of 1024 bits made once per run; the second one is the wrong key.
enum class SigningKey { kDeployed, kOther };

// The deployed key's modulus as big-endian hex digits.
std::string DeployedModulusHex();
// The manifest signed (see manifest_signing.h).
std::string Signed(const std::string& manifest, SigningKey key = SigningKey::kDeployed);
std::string Sha256Hex(const std::string& bytes);

// A manifest whose FileList holds `files` (the File elements' markup); its last element is
// the empty SignatureValue, directly before the root's end tag.
std::string Manifest(const std::string& files, const std::string& packageType = "Firmware");
// One File element: its Name, and optionally its Format, Digest and nested File elements.
std::string FileElement(const std::string& name, const std::string& format = "",
                        std::optional<std::string> digest = std::nullopt,
                        const std::string& nested = "");

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

class PackageTest : public ServerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The settings with the key values: the modulus text and the exponent line (the text
    // after '=', e.g. "dword:00010001"); nullopt leaves a value out.
    void WriteKey(std::optional<std::string> modulus,
                  std::optional<std::string> exponent = std::nullopt);

    std::string Write(const std::string& name, const std::string& bytes) const;
    void WriteZip(const std::string& name, const ZipEntries& entries) const;
    // The package folder in the system's path shape.
    CComBSTR Folder() const { return WindowsPath(folder.File("pkg")); }

    // GetFilePackages on the package folder, with its result and description.
    Reported Search(CComPtr<IFilePackages>& packages, const CComBSTR& where);
    Reported Search(CComPtr<IFilePackages>& packages) { return Search(packages, Folder()); }
    // The only package of the folder (the test fails otherwise).
    CComPtr<IFilePackage> OnlyPackage();
    // The names of a package's files in collection order, each with "*" when unlisted.
    static std::vector<std::string> FileNames(IFilePackage* package);
    static CComPtr<IFilePackageFile> FileAt(IFilePackage* package, LONG index);
    // The stream's whole content from its start.
    static std::string Content(IStream* stream);
    static Reported StreamOf(IFilePackageFile* file, std::string* content = nullptr);

    CComPtr<IKeFramework7> framework;
    CComPtr<IKeFilePackageAccess> access;
};

}  // namespace ke::test
