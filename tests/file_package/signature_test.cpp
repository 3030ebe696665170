// The manifest's signature: a manifest signed at test time verifies and loads; every kind of
// tampering, a wrong or missing key and malformed signature texts fail with 0x840E2004.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/file_package/package_fixture.h"

namespace ke::test {
namespace {

class ManifestSignature : public PackageTest {
protected:
    // The message carries the full path in Windows shape, so it fits only a manifest written as
    // a.fpl.
    std::string BadSignatureText() const {
        return "Framework error: The signature of the file package manifest " +
               ke::host::WindowsShape(folder.File("pkg/a.fpl")) + " is not valid.";
    }
};

// Replaces the first occurrence of `from` (which must exist).
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    // A missing `from` fails the test and gives the text back unchanged, so a case can't pass
    // unnoticed with a manifest it never altered.
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The range of the signature's hex digits in a signed manifest.
std::pair<std::size_t, std::size_t> HexRange(const std::string& manifest) {
    // Looks for the tag's closing bracket separately, so an opening tag with attributes works too.
    // With an empty element both ends are equal.
    const std::size_t begin = manifest.find('>', manifest.find("<SignatureValue")) + 1;
    return {begin, manifest.find("</SignatureValue>")};
}

// Changes characters one for one inside the digits; the length and everything outside them stay as
// they were.
std::string MapHex(std::string manifest, int (*map)(int)) {
    const auto [begin, end] = HexRange(manifest);
    std::transform(manifest.begin() + static_cast<std::ptrdiff_t>(begin),
                   manifest.begin() + static_cast<std::ptrdiff_t>(end),
                   manifest.begin() + static_cast<std::ptrdiff_t>(begin), map);
    return manifest;
}

// Offset 0 puts the text before the first digit, and an offset equal to the number of digits puts
// it right after the last.
std::string InsertInHex(std::string manifest, std::size_t offset, const std::string& text) {
    return manifest.insert(HexRange(manifest).first + offset, text);
}

// Writes the little-endian byte order mark and then a zero byte after each character, which is
// right for ASCII input only.
std::string Utf16(const std::string& ascii) {
    std::string wide = "\xFF\xFE";
    for (char c : ascii) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

// A manifest whose signature element comes last, followed by exactly `tail`.
std::string EndingWith(const std::string& tail) {
    const std::string body =
        "<?xml version=\"1.0\"?><fp:FilePackage xmlns:fp=\"urn:ke:file-package\">"
        "<FileList/><SignatureValue></SignatureValue>" +
        tail;
    // The tail is signed along with the rest, so the signature itself is correct for every tail,
    // and the number of bytes after the element decides the result.
    return Signed(body);
}

TEST_F(ManifestSignature, SignedManifestVerifiesAndLoads) {
    Write("a.fpl", Signed(Manifest("")));
    CComPtr<IFilePackage> package = OnlyPackage();
    ASSERT_TRUE(package);
    CComBSTR type;
    EXPECT_EQ(package->get_PackageType(&type), S_OK);
    // Firmware is the type that Manifest puts in by default.
    EXPECT_EQ(std::wstring(type), L"Firmware");
    CComBSTR name;
    EXPECT_EQ(package->get_Filename(&name), S_OK);
    EXPECT_EQ(std::wstring(name), L"a.fpl");
}

// What matters in each case is where the edit is made. A change inside the call to Signed is
// covered by the signature and can still verify, as the attribute on the tag does; a change to
// `good` comes after signing and must fail, except for the case of the hex digits.
TEST_F(ManifestSignature, TamperedOrMalformedManifestsFail) {
    const std::string manifest = Manifest(FileElement("readme.txt"));
    const std::string good = Signed(manifest);
    // A 1024-bit key gives a signature of 128 bytes, so this is 256, the offset just behind the
    // last digit.
    const std::size_t digits = HexRange(good).second - HexRange(good).first;
    struct Case {
        const char* what;
        // A function, so the text is built inside the loop, where the trace is set and a failing
        // Replace is reported with its case.
        std::function<std::string()> bytes;
        HRESULT hr;
    };
    const Case cases[] = {
        {"untouched", [&] { return good; }, S_OK},
        {"hex digits in upper case", [&] { return MapHex(good, ::toupper); }, S_OK},
        {"opening tag with an attribute",
         [&] { return Signed(Replace(manifest, "<SignatureValue>", "<SignatureValue Id=\"s\">")); },
         S_OK},
        {"a byte of the content", [&] { return Replace(good, "readme", "readmf"); }, kBadSignature},
        {"a byte of the declaration", [&] { return Replace(good, "1.0", "1.1"); }, kBadSignature},
        {"white space outside the element",
         [&] { return Replace(good, "  <FileList>", " <FileList>"); }, kBadSignature},
        {"markup after the digits",
         [&] { return Replace(good, "</SignatureValue>", "<x/></SignatureValue>"); },
         kBadSignature},
        {"a blank inside the digits", [&] { return InsertInHex(good, 10, " "); }, kBadSignature},
        {"a sign before the digits", [&] { return InsertInHex(good, 0, "+"); }, kBadSignature},
        {"a line break inside the digits", [&] { return InsertInHex(good, 64, "\n"); },
         kBadSignature},
        {"leading blanks", [&] { return InsertInHex(good, 0, "  "); }, kBadSignature},
        {"a digit replaced by a sign",
         [&] {
             // Takes one digit out and puts one character in, so the length stays at 256 and a
             // check of the length alone would not notice.
             return good.substr(0, HexRange(good).first) + "-" +
                    good.substr(HexRange(good).first + 1);
         },
         kBadSignature},
        {"two digits too few",
         [&] {
             // Drops the last two digits, a whole byte: 254 are left, still an even number, so a
             // test for complete pairs would pass it.
             return good.substr(0, HexRange(good).second - 2) + good.substr(HexRange(good).second);
         },
         kBadSignature},
        {"one digit too many", [&] { return InsertInHex(good, digits, "0"); }, kBadSignature},
        {"two digits too many", [&] { return InsertInHex(good, digits, "00"); }, kBadSignature},
        {"empty signature", [&] { return manifest; }, kBadSignature},
        {"signed with another key", [&] { return Signed(manifest, SigningKey::kOther); },
         kBadSignature},
        {"prefixed signature tag",
         [&] {
             return Signed(Replace(Replace(manifest, "<SignatureValue>", "<fp:SignatureValue>"),
                                   "</SignatureValue>", "</fp:SignatureValue>"));
         },
         kBadSignature},
        {"17 bytes after the closing tag", [] { return EndingWith("</fp:FilePackage>"); }, S_OK},
        // 16 bytes are enough for the signature; the document then fails to parse.
        {"16 bytes after the closing tag", [] { return EndingWith("</fp:FilePackage"); },
         kParseFailed},
        {"15 bytes after the closing tag", [] { return EndingWith("</fp:FilePackag"); },
         kBadSignature},
        {"empty file", [] { return std::string(); }, kBadSignature},
        {"under 28 bytes", [] { return std::string("<SignatureValue></Signature"); },
         kBadSignature},
        {"stored as UTF-16", [&] { return Utf16(Signed(Replace(manifest, "UTF-8", "UTF-16"))); },
         kBadSignature},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same file, so the folder never holds a second manifest that
        // could fail the search.
        Write("a.fpl", c.bytes());
        CComPtr<IFilePackages> packages;
        const Reported result = Search(packages);
        EXPECT_EQ(result.hr, c.hr) << result;
        // The collection must be null exactly when the case expects a failure.
        EXPECT_EQ(packages == nullptr, FAILED(c.hr));
        // The text is compared for this code only; a parse failure has a different cause and code.
        if (c.hr == kBadSignature) {
            EXPECT_EQ(result.description, BadSignatureText());
        }
    }
}

// The first SignatureValue is the one that holds the signature. A later one is ordinary content:
// it may be there, but its text is covered by the signature.
TEST_F(ManifestSignature, SecondSignatureElementStaysSigned) {
    const std::string manifest =
        Replace(Manifest(""), "</fp:FilePackage>",
                "<Note><SignatureValue>00</SignatureValue></Note></fp:FilePackage>");
    Write("a.fpl", Signed(manifest));
    CComPtr<IFilePackages> packages;
    EXPECT_EQ(Search(packages).hr, S_OK);
    // Changes the second element after signing. The brackets in the search text keep it from
    // matching a 00 among the signature's digits.
    Write("a.fpl", Replace(Signed(manifest), ">00<", ">01<"));
    EXPECT_EQ(Search(packages).hr, kBadSignature);
}

// The manifest is signed once and the framework stays the same; only the settings change between
// cases. The key therefore has to be taken afresh for each search, or the usable keys of the first
// cases would let the later ones pass.
TEST_F(ManifestSignature, KeySettingsThatAreNotUsableVerifyNothing) {
    Write("a.fpl", Signed(Manifest("")));
    const std::string modulus = DeployedModulusHex();
    std::string upper = modulus;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    struct Case {
        const char* what;
        std::optional<std::string> modulus;
        std::optional<std::string> exponent;
        HRESULT hr;
        const char* logged;  // the setting the log line names
    };
    // Zeros in front don't change the modulus, while a prefix, a blank or only 80 digits (320
    // bits) make it unusable. Exponent 3 is a usable setting that simply doesn't fit the
    // signature, so no setting is named for it. 0x00010000 is 65536 and even; the quoted 65537 is
    // the right number but stored as a string instead of a dword.
    const Case cases[] = {
        {"default exponent", modulus, std::nullopt, S_OK, nullptr},
        {"explicit exponent, upper-case modulus", upper, "dword:00010001", S_OK, nullptr},
        {"leading zero digits", "0000" + modulus, std::nullopt, S_OK, nullptr},
        {"no key", std::nullopt, std::nullopt, kBadSignature, "FilePackageKey"},
        {"not hexadecimal", "0x" + modulus, std::nullopt, kBadSignature, "FilePackageKey"},
        {"blank inside", modulus.substr(0, 10) + " " + modulus.substr(10), std::nullopt,
         kBadSignature, "FilePackageKey"},
        {"too short", modulus.substr(0, 80), std::nullopt, kBadSignature, "FilePackageKey"},
        {"another exponent", modulus, "dword:00000003", kBadSignature, nullptr},
        {"even exponent", modulus, "dword:00010000", kBadSignature, "FilePackageKeyExponent"},
        {"exponent as text", modulus, "\"65537\"", kBadSignature, "FilePackageKeyExponent"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteKey(c.modulus, c.exponent);
        // A log of its own for each case, key1.log and so on, keeps the records of earlier cases
        // out of the count.
        const std::string logName = "key" + std::to_string(++run) + ".log";
        CComPtr<IKeDiagnosticLog2> log = OpenedLog(framework.TryAs<IKeFramework>(), logName);
        CComPtr<IFilePackages> packages;
        EXPECT_EQ(Search(packages).hr, c.hr);
        // Closed before its records are read below, so that the search's messages are complete in
        // the file.
        log.TryAs<IKeDiagnosticLog>()->Close();
        int named = 0;
        // The " is " after the name tells the two settings apart: FilePackageKey is also the
        // beginning of FilePackageKeyExponent, and without it a message about the exponent would
        // count for the key.
        for (const LogRecord& record : Records(logName))
            if (c.logged && record["mask"] == "0x00000001" &&
                record["text"].find(std::string(c.logged) + " is ") != std::string::npos)
                ++named;
        // Exactly one record may name the setting, so a message logged twice fails as well as a
        // missing one.
        EXPECT_EQ(named, c.logged ? 1 : 0);
    }
}

}  // namespace
}  // namespace ke::test
