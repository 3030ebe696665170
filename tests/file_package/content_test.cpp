// The files of a package: top-level content served from the bytes whose digest was checked on
// every request, names that would leave the package folder, the three kinds of file and the
// getters of objects that were never loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/file_package/package_fixture.h"
#include "tests/support/hostile_tree.h"

namespace ke::test {
namespace {

// Gives the upper-case spelling of a hex digest. The suite passes Sha256Hex's own spelling in
// other manifests, so between them the tests show that the letter case of a manifest digest does
// not matter.
std::string Upper(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

class PackageContent : public PackageTest {};

TEST_F(PackageContent, TopLevelContentIsCheckedOnEveryRequest) {
    const std::string text = "configuration text\n";
    Write("good.txt", text);
    Write("wrong.txt", text);
    Write("nodigest.txt", text);
    // The order of the elements fixes the indexes used below, counted from 1: good.txt is 1,
    // wrong.txt 2, nodigest.txt 3 and missing.txt 4.
    Write("a.fpl", Signed(Manifest(FileElement("good.txt", "", Upper(Sha256Hex(text))) +
                                   FileElement("wrong.txt", "", Sha256Hex("other")) +
                                   FileElement("nodigest.txt") +
                                   FileElement("missing.txt", "", Sha256Hex(text)))));
    CComPtr<IFilePackage> package = OnlyPackage();
    CComPtr<IFilePackageFile> good = FileAt(package, 1);

    std::string content;
    EXPECT_EQ(StreamOf(good, &content).hr, S_OK);
    EXPECT_EQ(content, text);
    // Asked twice, so that a first refusal cannot leave behind a state that lets the second
    // request through.
    for (int request = 0; request < 2; ++request) {
        SCOPED_TRACE(request);
        EXPECT_EQ(StreamOf(FileAt(package, 2)),
                  (Reported{kDigestMismatch,
                            "Framework error: The content of the package file wrong.txt does not "
                            "match the digest of its manifest."}));
    }
    // The file is on disk and readable; it is refused because its element has no digest to check
    // against.
    EXPECT_EQ(StreamOf(FileAt(package, 3)).hr, kNotFound);
    // This element has a digest, so the request gets as far as opening the file and reports that
    // failure instead.
    EXPECT_EQ(
        StreamOf(FileAt(package, 4)),
        (Reported{kFileAccess,
                  "Framework error: The package file missing.txt cannot be opened or read."}));

    // Changed on disk after a good request: never handed out unchecked; back as it was: served.
    Write("good.txt", "changed\n");
    // The same file object is asked again, so content kept from its earlier success would show up
    // here as S_OK.
    EXPECT_EQ(StreamOf(good, &content).hr, kDigestMismatch);
    EXPECT_EQ(content, "<no stream>");
    Write("good.txt", text);
    EXPECT_EQ(StreamOf(good, &content).hr, S_OK);
    EXPECT_EQ(content, text);
}

TEST_F(PackageContent, FileShorterThanItsSizeIsAReadFailure) {
    // A kernel attribute file gives fewer bytes than the size it reports.
    const std::filesystem::path source = "/sys/devices/system/cpu/online";
    std::ifstream in(source, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // With an error code file_size does not throw; on failure it returns the largest value, which
    // passes the size comparison. A missing source is therefore caught by the test for empty text,
    // which must stay.
    std::error_code ec;
    if (text.empty() || std::filesystem::file_size(source, ec) <= text.size())
        GTEST_SKIP() << "no file that reads shorter than its size";
    std::filesystem::create_symlink(source, folder.path() / "pkg" / "short.txt");
    // The digest is that of the bytes a read really gives, so a digest mismatch cannot be the
    // reason for the refusal.
    Write("a.fpl", Signed(Manifest(FileElement("short.txt", "", Sha256Hex(text)))));
    EXPECT_EQ(StreamOf(FileAt(OnlyPackage(), 1)).hr, kFileAccess);
}

TEST_F(PackageContent, NamesNeverReachOutsideThePackageFolder) {
    const std::string secret = "outside the package\n";
    // The secret lies one level above pkg, exactly where the climbing names below lead.
    std::ofstream(folder.File("secret.txt"), std::ios::binary) << secret;
    Write("sub/inside.txt", secret);
    // Every top-level file that is asked for here has this content and digest, so a refusal can
    // only come from the name and never from a mismatch.
    const std::string digest = Sha256Hex(secret);
    // Covers climbing with either separator, climbing after a step down, rooted names and drive
    // names. In sub\..\..\secret.txt the depth goes 1, 0, -1, so it leaves the folder although it
    // starts inside it.
    const char* refused[] = {"..\\secret.txt", "../secret.txt", "sub\\..\\..\\secret.txt",
                             "\\secret.txt",   "/secret.txt",   "C:secret.txt",
                             "C:\\secret.txt"};
    std::string files;
    for (const char* name : refused)
        files += FileElement(name, "", digest);
    // The counterpart that must work: its depth goes 1, 0, 1 and never drops below the package
    // folder, so the dots alone are no reason to refuse a name.
    files += FileElement("sub\\..\\sub\\inside.txt", "", digest);
    files += FileElement("..\\data.zip", "Zip", std::nullopt, FileElement("a.txt"));
    // b.txt is in the archive but not in the manifest, so it would appear as "b.txt*" at the end
    // of the names if the archive were opened for listing.
    WriteZip("../data.zip", {{"a.txt", "A"}, {"b.txt", "B"}});
    Write("a.fpl", Signed(Manifest(files)));

    CComPtr<IFilePackage> package = OnlyPackage();
    LONG index = 0;
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        const Reported result = StreamOf(FileAt(package, ++index));
        EXPECT_EQ(result.hr, kFileAccess);
        // The description must repeat the name as the manifest spells it, not a resolved or
        // converted path.
        EXPECT_NE(result.description.find(std::string("file ") + name + " cannot"),
                  std::string::npos)
            << result;
    }
    std::string content;
    EXPECT_EQ(StreamOf(FileAt(package, ++index), &content).hr, S_OK);
    EXPECT_EQ(content, secret);
    // The archive outside the folder is neither listed nor opened.
    const auto names = FileNames(package);
    EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()),
              (std::vector<std::string>{"..\\data.zip", "a.txt"}));
    // After seven refused names and the inside file index is 8, so the archive is file 9 and its
    // entry a.txt is file 10.
    EXPECT_EQ(StreamOf(FileAt(package, index + 2)).hr, kFileAccess);
}

// Every refused row reaches a file with the listed digest if it were followed.
TEST_F(PackageContent, HostileTreeRowsAreServedOnlyWhenTheyStayInsideAsRegularFiles) {
    const std::string text = "package file\n";
    BuildHostileTree(folder.path() / "pkg", text);
    std::string files;
    // All rows share one digest, so only the way a name resolves decides the outcome. Both loops
    // must walk the rows in the same order, since the index is all that ties a row to its file.
    for (const HostileRow& row : HostileRows())
        files += FileElement(row.name, "", Sha256Hex(text));
    Write("a.fpl", Signed(Manifest(files)));
    CComPtr<IFilePackage> package = OnlyPackage();
    LONG index = 0;
    for (const HostileRow& row : HostileRows()) {
        SCOPED_TRACE(std::string(row.name) + ": " + row.what);
        std::string content;
        EXPECT_EQ(StreamOf(FileAt(package, ++index), &content).hr,
                  row.allowed ? S_OK : kFileAccess);
        // Checking the content as well as the result makes sure that a refused row hands out no
        // stream beside its error code.
        EXPECT_EQ(content, row.allowed ? text : "<no stream>");
    }
}

// An archive reached through a link that leaves the folder lists and serves nothing.
TEST_F(PackageContent, ArchiveLinkedFromOutsideIsNeverOpened) {
    WriteZip("../outside.zip", {{"a.txt", "A"}});
    // A relative link target is resolved from the link's own folder, so this leads from pkg to the
    // archive that WriteZip placed one level above it.
    std::filesystem::create_symlink("../outside.zip", folder.path() / "pkg" / "data.zip");
    Write("a.fpl",
          Signed(Manifest(FileElement("data.zip", "Zip", std::nullopt, FileElement("a.txt")))));
    CComPtr<IFilePackage> package = OnlyPackage();
    EXPECT_EQ(FileNames(package), (std::vector<std::string>{"data.zip", "a.txt"}));
    EXPECT_EQ(StreamOf(FileAt(package, 2)).hr, kFileAccess);
}

// The archive is checked and its entry read through one descriptor: an archive renamed over the
// checked one after the package was loaded (its check passed) is checked anew and refused, and
// a file too large for a stream is refused with its size and the limit, before it is read.
TEST_F(PackageContent, ArchiveSwappedAfterItsCheckIsRefused) {
    WriteZip("data.zip", {{"a.txt", "A"}});
    // The digest in the manifest has to be that of the archive as written, so its bytes are read
    // back from disk before the second archive is made.
    std::ifstream in(folder.path() / "pkg" / "data.zip", std::ios::binary);
    const std::string checked((std::istreambuf_iterator<char>(in)), {});
    WriteZip("other.zip", {{"a.txt", "forged"}});
    Write(
        "a.fpl",
        Signed(Manifest(FileElement("data.zip", "Zip", Sha256Hex(checked), FileElement("a.txt")))));
    CComPtr<IFilePackage> package = OnlyPackage();
    std::string content;
    EXPECT_EQ(StreamOf(FileAt(package, 2), &content).hr, S_OK);
    EXPECT_EQ(content, "A");
    // The rename puts another file under the old name instead of rewriting the old one. The
    // package stays loaded, so a check remembered from loading would let the entry come back as
    // "forged".
    std::filesystem::rename(folder.path() / "pkg" / "other.zip",
                            folder.path() / "pkg" / "data.zip");
    EXPECT_EQ(StreamOf(FileAt(package, 2), &content).hr, kDigestMismatch);
    EXPECT_EQ(content, "<no stream>");
}

TEST_F(PackageContent, TopLevelFileAboveTheStreamLimitIsRefusedBeforeItIsRead) {
    const std::filesystem::path big = folder.path() / "pkg" / "big.bin";
    // Creates the empty file, because resize_file needs an existing one. The temporary stream is
    // closed at the end of the statement, before the size changes.
    std::ofstream(big, std::ios::binary).flush();
    // The limit is 2^30 = 1073741824 bytes, and one byte more is the smallest size that must be
    // refused: 1073741825, the first number in the expected text.
    std::filesystem::resize_file(big, (std::uint64_t{1} << 30) + 1);  // sparse
    Write("a.fpl", Signed(Manifest(FileElement("big.bin", "", Sha256Hex("")))));
    const Reported result = StreamOf(FileAt(OnlyPackage(), 1));
    EXPECT_EQ(result.hr, kFileAccess);
    EXPECT_NE(result.description.find("1073741825 bytes, above the stream memory limit of "
                                      "1073741824 bytes"),
              std::string::npos)
        << result;
}

TEST_F(PackageContent, KindsOfFileAnswerTheirGetters) {
    WriteZip("data.zip", {{"a.txt", "A"}, {"b.txt", "B"}});
    // Gives one file of each kind: the archive is file 1, its listed entry a.txt file 2, and
    // b.txt, which the manifest does not mention, follows as file 3.
    Write("a.fpl",
          Signed(Manifest(FileElement("data.zip", "Zip", std::nullopt,
                                      FileElement("a.txt", "", Sha256Hex("not the content"))))));
    CComPtr<IFilePackage> package = OnlyPackage();
    CComPtr<IFilePackageFile> archive = FileAt(package, 1), listed = FileAt(package, 2),
                              unlisted = FileAt(package, 3);
    // Holds a plain pointer without a reference of its own; the three smart pointers above keep
    // the files alive during the loop. A top-level file has no parent and an unlisted entry has no
    // manifest element, hence kUnexpected for those getters.
    struct Case {
        IFilePackageFile* file;
        VARIANT_BOOL listed;
        HRESULT configuration;
        HRESULT parent;
    };
    for (const Case& c :
         {Case{archive, VARIANT_TRUE, S_OK, kUnexpected}, Case{listed, VARIANT_TRUE, S_OK, S_OK},
          Case{unlisted, VARIANT_FALSE, kUnexpected, S_OK}}) {
        // Starts as 1, which is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that
        // returns S_OK without writing its result fails the next check.
        VARIANT_BOOL isListed = 1;
        EXPECT_EQ(c.file->get_IsListed(&isListed), S_OK);
        EXPECT_EQ(isListed, c.listed);
        // Declared inside the loop so that each call gets an empty pointer; writing through .p
        // over a held reference would leak it.
        CComPtr<IKeConfiguration> node;
        EXPECT_EQ(c.file->get_Configuration(&node.p), c.configuration);
        CComPtr<IFilePackageFile> parent;
        EXPECT_EQ(c.file->get_ParentFile(&parent.p), c.parent);
        EXPECT_EQ(c.file->get_Name(nullptr), kInvalidArgument);
        EXPECT_EQ(c.file->get_Stream(nullptr), kInvalidArgument);
    }
    // An entry's own Digest is not read: the listed entry opens.
    std::string content;
    EXPECT_EQ(StreamOf(listed, &content).hr, S_OK);
    EXPECT_EQ(content, "A");
    CComBSTR name;
    EXPECT_EQ(unlisted->get_Name(&name), S_OK);
    EXPECT_EQ(std::wstring(name), L"b.txt");

    CComPtr<IFilePackageFiles> files;
    ASSERT_EQ(package->get_Files(&files.p), S_OK);
    CComPtr<IKeConfiguration> list;
    ASSERT_EQ(files->get_Configuration(&list.p), S_OK);
    CComBSTR first;
    // The path starts at the file list's own node, and its position counts from 1 as the
    // collection does.
    EXPECT_EQ(list->GetString(CComBSTR(L"File[1]/Name"), &first), S_OK);
    EXPECT_EQ(std::wstring(first), L"data.zip");
}

TEST_F(PackageContent, ObjectsNeverLoadedReportAnUnexpectedFailure) {
    CComPtr<IFilePackage> package;
    // Creating the objects straight from their class ids bypasses GetFilePackages, so nothing has
    // filled them.
    ASSERT_EQ(Server().CreateInstance(CLSID_FilePackage, IID_IFilePackage,
                                      reinterpret_cast<void**>(&package.p)),
              S_OK);
    CComPtr<IFilePackageFiles> files;
    ASSERT_EQ(Server().CreateInstance(CLSID_FilePackageFiles, IID_IFilePackageFiles,
                                      reinterpret_cast<void**>(&files.p)),
              S_OK);
    CComPtr<IFilePackageFile> file;
    ASSERT_EQ(Server().CreateInstance(CLSID_FilePackageFile, IID_IFilePackageFile,
                                      reinterpret_cast<void**>(&file.p)),
              S_OK);
    const std::string unknown = "Framework error: An unknown exception occurred.";
    CComBSTR name;
    // The file name is the exception among these getters: it succeeds with an empty string, while
    // those below fail.
    EXPECT_EQ(package->get_Filename(&name), S_OK);
    EXPECT_EQ(std::wstring(name), L"");
    CComPtr<IFilePackageFiles> none;
    CComPtr<IKeConfiguration> node;
    CComBSTR type;
    CComPtr<IStream> stream;
    CComPtr<IFilePackageFile> parent;
    // Only this call compares the full text; the others check the code alone. The outputs stay
    // empty after a failure, which is why node can be passed three times.
    EXPECT_EQ(Report([&] { return package->get_Files(&none.p); }),
              (Reported{kUnexpected, unknown}));
    EXPECT_EQ(Report([&] { return package->get_Configuration(&node.p); }).hr, kUnexpected);
    EXPECT_EQ(Report([&] { return package->get_PackageType(&type); }).hr, kUnexpected);
    EXPECT_EQ(Report([&] { return files->get_Configuration(&node.p); }).hr, kUnexpected);
    EXPECT_EQ(Report([&] { return file->get_Stream(&stream.p); }).hr, kUnexpected);
    EXPECT_EQ(Report([&] { return file->get_Configuration(&node.p); }).hr, kUnexpected);
    EXPECT_EQ(Report([&] { return file->get_ParentFile(&parent.p); }).hr, kUnexpected);
    // A null output pointer is reported even on an object that was never loaded, so the argument
    // check comes before the check of the object's state.
    EXPECT_EQ(package->get_Files(nullptr), kInvalidArgument);
    EXPECT_EQ(files->get_Configuration(nullptr), kInvalidArgument);
}

}  // namespace
}  // namespace ke::test
