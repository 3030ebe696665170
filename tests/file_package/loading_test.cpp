// Finding and loading packages: the manifests of a folder, the flat file collection with its
// listed and unlisted archive entries, and the checks of archives before they are listed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <set>

#include "tests/file_package/package_fixture.h"

#include <sys/stat.h>

namespace ke::test {
namespace {

using Names = std::vector<std::string>;

class PackageLoading : public PackageTest {
protected:
    // Returns the number of packages found in a folder, or -1 when the search gave no collection,
    // which keeps a failure apart from a valid count of 0. It uses EXPECT because gtest's ASSERT
    // macros need a function that returns void.
    LONG CountIn(const CComBSTR& where) {
        CComPtr<IFilePackages> packages;
        const Reported result = Search(packages, where);
        EXPECT_EQ(result.hr, S_OK) << result;
        LONG count = -1;
        if (packages)
            packages->get_Count(&count);
        return count;
    }
};

TEST_F(PackageLoading, FoldersAndTheirManifests) {
    EXPECT_EQ(CountIn(Folder()), 0);
    // A folder that does not exist is no error: the search succeeds with an empty collection, just
    // as for an existing folder without manifests.
    EXPECT_EQ(CountIn(WindowsPath(folder.File("missing"))), 0);
    Write("a.fpl", Signed(Manifest("")));
    Write("b.FPL", Signed(Manifest("", "Second")));
    Write("c.fpl.bak", "not a manifest");
    Write("sub/d.fpl", "not searched");
    // Two of the four files count: the extension matches in either letter case, a name that merely
    // contains .fpl does not, and subfolders are left alone. The other two hold no valid manifest,
    // so loading either would fail the search.
    EXPECT_EQ(CountIn(Folder()), 2);
    // A trailing separator of either kind must neither break the path nor change what is found.
    EXPECT_EQ(CountIn(CComBSTR((std::wstring(Folder()) + L"\\").c_str())), 2);
    EXPECT_EQ(CountIn(CComBSTR((std::wstring(Folder()) + L"/").c_str())), 2);

    CComPtr<IFilePackages> packages;
    ASSERT_EQ(Search(packages).hr, S_OK);
    CComPtr<IFilePackage> second;
    ASSERT_EQ(packages->get_Item(2, &second.p), S_OK);
    CComBSTR name;
    EXPECT_EQ(second->get_Filename(&name), S_OK);
    EXPECT_EQ(std::wstring(name), L"b.FPL");
}

TEST_F(PackageLoading, ArgumentsAndFailingManifestsFailTheCall) {
    CComPtr<IFilePackages> packages;
    // The file packages' own text, though the markup lists raise the same code.
    EXPECT_EQ(Search(packages, CComBSTR()),
              (Reported{kInvalidArgument,
                        "Framework error: A required argument of the file package call is "
                        "missing."}));
    // A null BSTR and an empty one are told apart: the first is a missing argument, the second a
    // folder name with nothing in it.
    EXPECT_EQ(Search(packages, CComBSTR(L"")).hr, kEmptyFolder);
    EXPECT_EQ(access->GetFilePackages(Folder(), nullptr), kInvalidArgument);

    Write("a.fpl", Signed(Manifest("")));
    Write("b.fpl", Manifest(""));  // unsigned
    Write("c.fpl", Signed(Manifest("")));
    // The unsigned manifest stands between two good ones, yet the caller gets no partial
    // collection: one failing manifest fails the whole search and leaves the output null.
    EXPECT_EQ(Search(packages).hr, kBadSignature);
    EXPECT_EQ(packages, nullptr);

    std::filesystem::remove(folder.path() / "pkg" / "b.fpl");
    // A directory whose name ends in .fpl is still picked up by the search and then fails when it
    // is opened as a file, rather than being skipped.
    std::filesystem::create_directories(folder.path() / "pkg" / "b.fpl");
    const Reported folderAsManifest = Search(packages);
    EXPECT_EQ(folderAsManifest.hr, kFileAccess);
    EXPECT_NE(folderAsManifest.description.find("b.fpl cannot be opened or read"),
              std::string::npos)
        << folderAsManifest;
}

// A manifest that the search finds is opened beneath the folder as a regular file: a FIFO, a
// link to /dev/zero or a link to a signed manifest outside fail the search at once (0x840E2003);
// a link that stays inside loads.
TEST_F(PackageLoading, ManifestsFoundBySearchAreOpenedBeneathTheFolder) {
    namespace fs = std::filesystem;
    const fs::path pkg = folder.path() / "pkg";
    // This manifest is correctly signed, so the row that links to it can only fail because of
    // where it lies.
    std::ofstream(folder.path() / "outside.fpl", std::ios::binary) << Signed(Manifest(""));
    // The name ends in .txt and lies in a subfolder, so the search does not find this file by
    // itself; it is loaded only through the link in the last row.
    Write("inside/real.fpl.txt", Signed(Manifest("")));
    struct Row {
        const char* what;
        std::function<void()> make;
        HRESULT hr;
    } const rows[] = {
        {"a FIFO", [&] { ::mkfifo((pkg / "x.fpl").c_str(), 0600); }, kFileAccess},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", pkg / "x.fpl"); },
         kFileAccess},
        {"a link outside", [&] { fs::create_symlink("../outside.fpl", pkg / "x.fpl"); },
         kFileAccess},
        {"a link inside", [&] { fs::create_symlink("inside/real.fpl.txt", pkg / "x.fpl"); }, S_OK},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Removes the entry itself and not what a link points to, so the targets survive for later
        // rows. In the first row there is nothing to remove, which is no error.
        fs::remove(pkg / "x.fpl");
        row.make();
        CComPtr<IFilePackages> packages;
        EXPECT_EQ(Search(packages).hr, row.hr);
    }
}

TEST_F(PackageLoading, FileListMissingFailsAndEmptyGivesNoFiles) {
    Write("a.fpl", Signed(Manifest("")));
    EXPECT_EQ(FileNames(OnlyPackage()), Names{});
    std::string noList = Manifest("");
    // The empty element is 21 characters long, 10 for the start tag and 11 for the end tag. Should
    // Manifest ever write it differently, find gives npos and replace throws, so the test cannot
    // go on with an unchanged manifest.
    noList.replace(noList.find("<FileList></FileList>"), 21, "");
    // Signed after the edit, since the signature covers the manifest's bytes; otherwise the search
    // would stop at kBadSignature before it looks for the list.
    Write("a.fpl", Signed(noList));
    CComPtr<IFilePackages> packages;
    EXPECT_EQ(Search(packages).hr, kNotFound);
}

TEST_F(PackageLoading, ArchivesListTheirOtherEntriesAfterTheListedOnes) {
    // Ignore and ignored.txt must not appear in the collection at all, and sub/x.txt is not listed
    // on its own: only its folder is, as "sub*".
    WriteZip("data.zip", {{"Ignore", ""},
                          {"a.txt", "A"},
                          {"b.txt", "B"},
                          {"c.txt", "C"},
                          {"ignored.txt", "hidden"},
                          {"sub/", ""},
                          {"sub/x.txt", "X"}});
    WriteZip("plain.zip", {{"p.txt", "P"}});
    const std::string nested = FileElement("b.txt") + FileElement("A.TXT");
    // Loading needs neither first.txt nor gone.kvo on disk, and a nested element is listed even
    // though its archive is missing. The format "ZIP" matches in upper case, while "tar" leaves
    // plain.zip an ordinary file whose p.txt is not listed.
    Write("a.fpl",
          Signed(Manifest(FileElement("first.txt") +
                          FileElement("data.zip", "ZIP", std::nullopt, nested) +
                          FileElement("plain.zip", "tar") +
                          FileElement("gone.kvo", "kvo", std::nullopt, FileElement("kept.txt")))));
    CComPtr<IFilePackage> package = OnlyPackage();
    // A case-only difference is no match: A.TXT is listed and a.txt comes again unlisted.
    EXPECT_EQ(FileNames(package), (Names{"first.txt", "data.zip", "b.txt", "A.TXT", "a.txt*",
                                         "c.txt*", "sub*", "plain.zip", "gone.kvo", "kept.txt"}));

    CComPtr<IFilePackageFile> archive = FileAt(package, 2);
    CComPtr<IFilePackageFile> unlisted = FileAt(package, 5);
    CComPtr<IFilePackageFile> parent;
    ASSERT_EQ(unlisted->get_ParentFile(&parent.p), S_OK);
    // Compares COM identity, so the parent has to be the very object the collection holds at index
    // 2 and not a second one made for the same archive.
    EXPECT_TRUE(parent.IsEqualObject(archive));
    std::string content;
    EXPECT_EQ(StreamOf(unlisted, &content).hr, S_OK);
    EXPECT_EQ(content, "A");
    EXPECT_EQ(StreamOf(FileAt(package, 3), &content).hr, S_OK);
    EXPECT_EQ(content, "B");
    // The folder is an element of the archive, but no stream.
    EXPECT_TRUE(FAILED(StreamOf(FileAt(package, 7)).hr));
}

// Loading and content requests trace the steps that have a trace of their own, and only those.
TEST_F(PackageLoading, LoadingAndContentTraceTheirOwnSteps) {
    WriteZip("data.zip", {{"a.txt", "A"}});
    Write("first.txt", "first");
    Write("a.fpl", Signed(Manifest(FileElement("first.txt", "", Sha256Hex("first")) +
                                   FileElement("data.zip", "Zip"))));
    // The log is opened before the package is loaded, because the loading steps are among the
    // traces expected below.
    CComPtr<IKeDiagnosticLog2> log = OpenedLog(framework.TryAs<IKeFramework>(), "fp.log");
    CComPtr<IFilePackage> package = OnlyPackage();
    EXPECT_EQ(StreamOf(FileAt(package, 1)).hr, S_OK);
    // File 3 is a.txt, the unlisted entry after first.txt and data.zip. The two requests cover
    // both ways to content: a top-level file with a digest and an entry read from an archive.
    EXPECT_EQ(StreamOf(FileAt(package, 3)).hr, S_OK);
    std::set<std::string> traced;
    for (const LogRecord& r : Records("fp.log"))
        if (r.kind == "SCOPE")
            traced.insert(r["text"]);
    for (const char* name : {"CFilePackage::LoadPackage", "CFilePackage::GetFileConfiguration",
                             "CFilePackage::GetZipStorage", "CFilePackageFile::GetZipStorage"})
        EXPECT_TRUE(traced.contains(name)) << name;
    // Both steps belong to what was just done, adding a.txt to the collection and checking the
    // digest of first.txt, so their absence means they are untraced and not that they were never
    // reached.
    for (const char* name : {"CFilePackage::AddArchiveEntries", "CFilePackageFile::CheckDigest"})
        EXPECT_FALSE(traced.contains(name)) << name;
}

TEST_F(PackageLoading, ArchiveWithAWrongDigestListsAndOpensNothing) {
    WriteZip("data.zip", {{"a.txt", "A"}, {"b.txt", "B"}});
    std::ifstream in(folder.File("pkg/data.zip"), std::ios::binary);
    const std::string archive((std::istreambuf_iterator<char>(in)), {});
    const std::string listed = FileElement("a.txt");

    Write("a.fpl", Signed(Manifest(FileElement("data.zip", "Zip", Sha256Hex(archive), listed))));
    CComPtr<IFilePackage> good = OnlyPackage();
    EXPECT_EQ(FileNames(good), (Names{"data.zip", "a.txt", "b.txt*"}));
    EXPECT_EQ(StreamOf(FileAt(good, 2)).hr, S_OK);

    // Replaces the manifest on disk only; the package in good keeps what it loaded, and the last
    // checks rely on that.
    Write("a.fpl", Signed(Manifest(FileElement("data.zip", "Zip", Sha256Hex("other"), listed))));
    CComPtr<IFilePackage> bad = OnlyPackage();
    // a.txt comes from the manifest and stays, but b.txt could only be learned from the archive,
    // which is not listed after a failed check.
    EXPECT_EQ(FileNames(bad), (Names{"data.zip", "a.txt"}));
    const Reported entry = StreamOf(FileAt(bad, 2));
    EXPECT_EQ(entry.hr, kDigestMismatch);
    // The error names the archive and not the requested entry, since the digest belongs to the
    // archive.
    EXPECT_EQ(entry.description,
              "Framework error: The content of the package file data.zip does not match the "
              "digest of its manifest.");

    // The archive changed after a good load: its entries are not opened any more.
    WriteZip("data.zip", {{"a.txt", "changed"}, {"b.txt", "B"}});
    EXPECT_EQ(StreamOf(FileAt(good, 2)).hr, kDigestMismatch);
    // b.txt still holds "B", but the digest covers the whole archive, so a change to a.txt closes
    // every entry.
    EXPECT_EQ(StreamOf(FileAt(good, 3)).hr, kDigestMismatch);
}

TEST_F(PackageLoading, ManifestIsReadFromTheVerifiedBytesNotFromADocumentCache) {
    // The configuration access already holds a document of the manifest's path, read while
    // the file held other text.
    const std::string path = Write("a.fpl", Manifest("", "Cached"));
    CComPtr<IKeConfigurationAccess> configurations;
    ASSERT_EQ(framework.TryAs<IKeFramework>()->get_KeConfigurationAccess(&configurations.p), S_OK);
    CComPtr<IKeConfiguration> cached;
    // The document stays referenced by cached until the test ends, so it is still held while the
    // package loads.
    ASSERT_EQ(configurations->GetConfiguration(WindowsPath(path), &cached.p), S_OK);

    Write("a.fpl", Signed(Manifest("", "Signed")));
    CComBSTR type;
    EXPECT_EQ(OnlyPackage()->get_PackageType(&type), S_OK);
    EXPECT_EQ(std::wstring(type), L"Signed");
}

}  // namespace
}  // namespace ke::test
