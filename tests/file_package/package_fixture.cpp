/*
 * Puts signed manifests, settings and zip archives on disk and reads back through COM what the
 * package access makes of them. The text builders nest: file elements go into a manifest, which is
 * signed as a whole and then written. Manifests and archives land in the pkg folder that a search
 * uses by default; the key goes into the settings file outside it. Signing and the default key
 * setting share one deployed key, which is why such manifests verify. The readers build on the
 * search: its single package leads to the files, and a file to its stream.
 */
#include "tests/file_package/package_fixture.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/com/owner.h"
#include <stdexcept>

#include "tests/file_package/manifest_signing.h"

namespace ke::test {
namespace {

using Key = ke::Owner<EVP_PKEY, EVP_PKEY_free>;

Key MakeKey() {
    // The argument is variadic and read as a size_t, so a plain int would not do.
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(1024)));
    if (!key)
        throw std::runtime_error("RSA key generation failed");
    return key;
}

// The first call makes both keys, and they live until the program ends. The pointer is borrowed:
// callers must not free it.
EVP_PKEY* KeyOf(SigningKey which) {
    static const Key deployed = MakeKey();
    static const Key other = MakeKey();
    return which == SigningKey::kDeployed ? deployed.get() : other.get();
}

}  // namespace

std::string DeployedModulusHex() {
    return ModulusHex(KeyOf(SigningKey::kDeployed));
}

// The signature covers the text exactly as passed, so an edit that should still verify has to be
// made before this call.
std::string Signed(const std::string& manifest, SigningKey key) {
    return SignedWith(KeyOf(key), manifest);
}

std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return crypto::test::Hex(digest, length);
}

// Both arguments go in unescaped, so `files` can be markup. Tests search this text for literal
// pieces, even the two blanks before the FileList element, so a change of layout can break them.
std::string Manifest(const std::string& files, const std::string& packageType) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<fp:FilePackage xmlns:fp=\"urn:ke:file-package\">\n"
           "  <Description><PackageType>" +
           packageType +
           "</PackageType></Description>\n"
           "  <FileList>" +
           files +
           "</FileList>\n"
           "  <SignatureValue></SignatureValue></fp:FilePackage>\n";
}

std::string FileElement(const std::string& name, const std::string& format,
                        std::optional<std::string> digest, const std::string& nested) {
    std::string element = "<File><Name>" + name + "</Name>";
    if (!format.empty())
        element += "<Format>" + format + "</Format>";
    // Tests for presence, not for content: an empty string still writes an empty Digest element,
    // unlike an empty format.
    if (digest)
        element += "<Digest>" + *digest + "</Digest>";
    if (!nested.empty())
        element += "<FileList>" + nested + "</FileList>";
    return element + "</File>";
}

void PackageTest::SetUp() {
    ServerTest::SetUp();
    std::filesystem::create_directories(folder.path() / "pkg");
    WriteKey(DeployedModulusHex());
    framework = FrameworkWithBroker<IKeFramework7>();
    ASSERT_EQ(framework->get_KeFilePackageAccess(&access.p), S_OK);
}

// The pointers are members and would outlive this call, so they are released by hand before the
// base class tears down.
void PackageTest::TearDown() {
    access.Release();
    framework.Release();
    ServerTest::TearDown();
}

void PackageTest::WriteKey(std::optional<std::string> modulus,
                           std::optional<std::string> exponent) {
    WriteSettings(std::string(KE_LIB_DIR), std::nullopt);
    // Appends, because the base settings have just been written to this file.
    std::ofstream file(folder.File("registry.reg"), std::ios::binary | std::ios::app);
    file << "[HKEY_LOCAL_MACHINE\\Software\\Omrik\\ZOR\\Oxlet A]\n";
    if (modulus)
        file << "\"FilePackageKey\"=\"" << *modulus << "\"\n";
    // Written without quotes, so the caller's text decides the value's type: a dword or a quoted
    // string.
    if (exponent)
        file << "\"FilePackageKeyExponent\"=" << *exponent << "\n";
}

std::string PackageTest::Write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path path = folder.path() / "pkg" / name;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the path is returned.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path.string();
}

void PackageTest::WriteZip(const std::string& name, const ZipEntries& entries) const {
    const std::string path = (folder.path() / "pkg" / name).string();
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [entry, content] : entries) {
        if (entry.back() == '/') {
            zip_dir_add(archive, entry.c_str(), 0);
            continue;
        }
        // The 0 leaves the buffer with the caller. libzip reads it only in zip_close, so `entries`
        // must stay alive until then.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        ASSERT_GE(zip_file_add(archive, entry.c_str(), source, 0), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

Reported PackageTest::Search(CComPtr<IFilePackages>& packages, const CComBSTR& where) {
    // A raw address is passed next, which would leak a pointer still held; after a failure, null
    // then means that nothing came back.
    packages.Release();
    return Report([&] { return access->GetFilePackages(where, &packages.p); });
}

// Gives null after a failure, which FileNames and FileAt accept. The checks are EXPECT because
// ASSERT can't be used in a function that returns a value.
CComPtr<IFilePackage> PackageTest::OnlyPackage() {
    CComPtr<IFilePackages> packages;
    const Reported result = Search(packages);
    EXPECT_EQ(result.hr, S_OK) << result;
    LONG count = 0;
    if (packages)
        packages->get_Count(&count);
    EXPECT_EQ(count, 1);
    CComPtr<IFilePackage> package;
    if (count == 1) {
        EXPECT_EQ(packages->get_Item(1, &package.p), S_OK);
    }
    return package;
}

std::vector<std::string> PackageTest::FileNames(IFilePackage* package) {
    std::vector<std::string> names;
    CComPtr<IFilePackageFiles> files;
    if (!package || FAILED(package->get_Files(&files.p)))
        return names;
    LONG count = 0;
    files->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
        CComPtr<IFilePackageFile> file;
        files->get_Item(i, &file.p);
        CComBSTR name;
        file->get_Name(&name);
        VARIANT_BOOL listed = VARIANT_FALSE;
        file->get_IsListed(&listed);
        names.push_back(win32::WideToUtf8(name ? name.m_str : L"") +
                        (listed == VARIANT_TRUE ? "" : "*"));
    }
    return names;
}

CComPtr<IFilePackageFile> PackageTest::FileAt(IFilePackage* package, LONG index) {
    CComPtr<IFilePackageFiles> files;
    CComPtr<IFilePackageFile> file;
    if (package && SUCCEEDED(package->get_Files(&files.p)))
        files->get_Item(index, &file.p);
    return file;
}

std::string PackageTest::Content(IStream* stream) {
    std::string content;
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    char buffer[4096];
    ULONG read = 0;
    // The end may be reported as a success with nothing read, so the count ends the loop too: 5000
    // bytes come as 4096, 904 and 0.
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0)
        content.append(buffer, read);
    return content;
}

Reported PackageTest::StreamOf(IFilePackageFile* file, std::string* content) {
    CComPtr<IStream> stream;
    const Reported result = Report([&] { return file->get_Stream(&stream.p); });
    // The marker keeps a missing stream apart from an empty file.
    if (content)
        *content = stream ? Content(stream) : std::string("<no stream>");
    return result;
}

}  // namespace ke::test
