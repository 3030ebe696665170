/*
 * Builds a complete signed package on disk and the objects that check it. The constructor points
 * the configuration at a settings file in the temporary folder, then links log, framework, broker
 * and access object in that order. Write turns a Package into files, a packing list and a
 * signature file, running the test's hooks between the steps. The settings and the signatures take
 * their key from the same signer, so an unedited package matches the configured key.
 */
#include "tests/datapackage/check_fixture.h"

#include <cstdlib>
#include <fstream>

#include "platform/win32/native_path.h"

using ke::configuration::CConfigurationAccess;

namespace ke::datapackage::test {

namespace fs = std::filesystem;

namespace {

// An empty text yields no element at all, not an empty one. Other text goes in unescaped, so "&"
// or "<" would break the XML.
std::string Element(const std::string& name, const std::string& text) {
    return text.empty() ? "" : "<" + name + ">" + text + "</" + name + ">";
}

// Turns a name such as sub\b.bin into sub/b.bin for the host's file system. The packing list and
// the signature records keep the name as the test gave it.
std::string Slashes(std::string name) {
    for (auto& c : name) {
        if (c == '\\')
            c = '/';
    }
    return name;
}

}  // namespace

std::string PackingListXml(const std::vector<FileEntry>& entries) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VariantPackingList><Variant>"
        "<VariantIdentification><ProductCode>ABC</ProductCode><TypeDesignator>T1"
        "</TypeDesignator></VariantIdentification><VariantVersion>3</VariantVersion>"
        "<SwVersion>1.2.3</SwVersion><FileList>\n";
    for (const auto& e : entries) {
        xml += "<File>" + Element("Name", e.name) + Element("FileType", e.type) +
               Element("Signed", e.signedMark) + Element("Optional", e.optionalMark) + "</File>\n";
    }
    return xml + "</FileList></Variant></VariantPackingList>\n";
}

// Keeps the records in the given order. A different root name gives a list that differs only in
// its outer element.
std::string SignatureListXml(const std::vector<SignatureRecordText>& records,
                             const std::string& root) {
    std::string xml = "<?xml version=\"1.0\"?>\n<" + root + ">\n";
    for (const auto& r : records) {
        xml += "<Signature><File>" + r.file + "</File><DigitalSignature>" + r.digits +
               "</DigitalSignature></Signature>\n";
    }
    return xml + "</" + root + ">\n";
}

SignatureCheckTest::SignatureCheckTest() {
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    if (const char* old = std::getenv("KE_REGISTRY_FILE"))
        oldRegistryFile_ = old;
    ::setenv("KE_REGISTRY_FILE", (dir_ / "registry.reg").c_str(), 1);
    // The settings file and the variable that names it are both in place before the configuration
    // access is created.
    WriteSettings(KeySettings());

    const HRESULT created =
        atl::CreateObject<CConfigurationAccess, IKeConfigurationAccess>(configurationAccess_);
    EXPECT_EQ(created, S_OK);
    // The framework takes the log and the configuration access, and the broker keeps to the
    // framework's address, so the order of these steps is fixed.
    framework_.emplace(log_, configurationAccess_);
    broker_.emplace(&*framework_);
    if (CComPtr<ISetSubsystemAccess> set = configurationAccess_.TryAs<ISetSubsystemAccess>())
        set->SetSubsystemAccess(&*broker_);
    EXPECT_EQ(atl::CreateObject(access_), S_OK);
    access_->SetSubsystemAccess(&*broker_);
    fs::create_directories(dir_.path() / "pkg");
}

SignatureCheckTest::~SignatureCheckTest() {
    // The fixture's references go before the variable is restored. Member order alone would not do
    // for the configuration access, which is declared before the broker and so would be released
    // after it.
    access_.Release();
    configurationAccess_.Release();
    if (oldRegistryFile_)
        ::setenv("KE_REGISTRY_FILE", oldRegistryFile_->c_str(), 1);
    else
        ::unsetenv("KE_REGISTRY_FILE");
}

// One signer serves the whole test process, so the modulus in the settings and each signature come
// from the same key.
TestSigner& SignatureCheckTest::Signer() {
    static TestSigner signer(1024);
    return signer;
}

std::string SignatureCheckTest::KeySettings() const {
    return "\"PackingListKey\"=\"" + Signer().ModulusHex() + "\"\n";
}

// Replaces the whole file, so lines without the key entry leave the settings without a key. The
// temporary stream closes at the end of the statement, and the text is on disk when this returns.
void SignatureCheckTest::WriteSettings(const std::string& lines) {
    std::ofstream(dir_ / "registry.reg", std::ios::binary)
        << "Windows Registry Editor Version 5.00\n\n"
           "[HKEY_LOCAL_MACHINE\\Software\\Omrik\\ZOR\\Oxlet A]\n"
        << lines;
}

std::wstring SignatureCheckTest::Folder() const {
    return win32::FromNativePath((dir_.path() / "pkg").string()) + L"\\";
}

std::wstring SignatureCheckTest::Native(const std::string& relative) const {
    return win32::FromNativePath((dir_.path() / Slashes(relative)).string());
}

std::wstring SignatureCheckTest::Write(const Package& package) {
    const fs::path pkg = dir_.path() / "pkg";
    // Clears the earlier package so that none of its files can satisfy a check of the new one.
    fs::remove_all(pkg);
    fs::remove(dir_.path() / "out.bin");
    fs::create_directories(pkg);
    const auto pathOf = [&](const std::string& name) {
        // A name that starts with "/" is used as it stands and can lie outside pkg.
        return name.starts_with("/") ? fs::path(name) : pkg / Slashes(name);
    };
    std::string signedData;
    for (const auto& f : package.files) {
        // A file that is not on disk is skipped only here. It still gets its list entry and,
        // unless raw is set, its signature record.
        if (!f.onDisk)
            continue;
        fs::create_directories(pathOf(f.name).parent_path());
        storage::test::WriteBytes(pathOf(f.name).string(), storage::test::Bytes(f.content));
    }

    std::vector<FileEntry> entries = {{"pl.sig", "Signature", "", ""}};
    for (const auto& f : package.files)
        entries.push_back({f.name, "Data", "true", f.optionalMark});
    // Runs before the list is turned into text and signed, so an edited list still carries a
    // matching signature.
    if (package.editEntries)
        package.editEntries(entries);
    const std::string list = PackingListXml(entries);
    storage::test::WriteBytes((pkg / package.list).string(), storage::test::Bytes(list));

    std::string signature;
    if (package.raw) {
        // One signature covers the list followed by the contents of the files on disk, in package
        // order. For the default files that is the list, then "alpha", then "beta". It is written
        // as plain bytes, and editRecords is not called.
        signedData = list;
        for (const auto& f : package.files)
            if (f.onDisk)
                signedData += f.content;
        const auto bytes = Signer().Sign(signedData);
        signature.assign(bytes.begin(), bytes.end());
    } else {
        std::vector<SignatureRecordText> records;
        for (const auto& f : package.files)
            records.push_back({f.name, UpperHex(Signer().Sign(f.content))});
        // The list's own record comes last, after those of the files, and editRecords can rely on
        // that place.
        records.push_back({package.list, UpperHex(Signer().Sign(list))});
        if (package.editRecords)
            package.editRecords(records);
        signature = SignatureListXml(records);
    }
    if (package.editSignatureFile)
        package.editSignatureFile(signature);
    storage::test::WriteBytes((pkg / "pl.sig").string(), storage::test::Bytes(signature));
    // Runs when everything is written and signed, so a change made here is not covered by the
    // signatures.
    if (package.afterWrite)
        package.afterWrite(pkg);
    return win32::FromNativePath((pkg / package.list).string());
}

}  // namespace ke::datapackage::test
