/*
 * Turns the names in a packing list into opened files, and those files into bytes or signature
 * records for the signature check. The steps share one PackingList, whose bytes PackingList::Read
 * fetches first. Names flow from SelectFileNames through ResolveListedName to OpenListed.
 * CheckSignatureFile tells which form applies: the list form goes on with ReadSignatureFile and
 * ReadFileBytes, the raw form with ReadSignedData and ReadRawSignature. Output vectors are
 * appended to rather than cleared, except the records of ReadSignatureFile, which are replaced on
 * success.
 */
#include "feature_datapackageaccess/signature_files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>

#include "feature_datapackageaccess/package_discovery.h"
#include "feature_datapackageaccess/packing_list_format.h"
#include "feature_datapackageaccess/signature_check_result.h"
#include "platform/win32/codepage.h"
#include "platform/win32/file_ops.h"
#include "platform/win32/native_path.h"
#include "platform/win32/path_text.h"
#include "platform/win32/strings.h"
#include "platform/xml/xml.h"

namespace ke::datapackage {

namespace {

// Passed to AppendTo where a file is to be read whole whatever its size.
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// The document of the packing list's bytes, or null when it could not be read or parsed.
xml::DocumentPtr ParseBytes(const std::vector<std::uint8_t>& bytes) {
    // A parse error alone becomes null; other exceptions, such as exhausted memory, pass through
    // to the caller.
    try {
        return xml::Document::Parse(std::as_bytes(std::span(bytes)));
    } catch (const xml::ParseError&) {
        return nullptr;
    }
}

xml::DocumentPtr LoadPackingList(const PackingList& list) {
    // An unread list and an unparsable one both give null here, so callers answer 9 for either.
    return list.bytes ? ParseBytes(*list.bytes) : nullptr;
}

std::wstring CurrentDirectory() {
    // The buffer doubles until the path fits: one of 300 characters fails at 256 with ERANGE and
    // fits at 512.
    std::string buffer(256, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // A failure other than a short buffer would not go away by growing it, so the result is
        // empty text instead of an endless loop.
        if (errno != ERANGE) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
    // getcwd ends the path with a null; the unused rest of the buffer is cut off there.
    buffer.resize(buffer.find('\0'));
    return win32::FromNativePath(buffer);
}

bool IsAbsoluteName(std::wstring_view name) {
    // The Windows function needs null-terminated text, which a view does not promise, hence the
    // copy.
    const std::wstring text(name);
    return !win32::PathIsRelativeW(text.c_str());
}

// Opens what the name gives, appends its bytes and records it: 0, 11 (refused, missing or
// unreadable; a refused name in refusedName), or kOptionalFileMissing when `optional` and the
// file is missing.
int AppendListed(std::wstring_view name, const PackingList& list, ListedForm form, bool optional,
                 std::vector<std::uint8_t>& bytes, std::wstring* refusedName, Verified* verified) {
    // The place is worked out once and stored in the record below, so a later reader opens the
    // same place without resolving the name again.
    const ListedName where = ResolveListedName(name, list.path, form);
    auto opened = OpenListed(where);
    if (!opened) {
        if (opened.error == win32::ConfinedOpenError::kOutside && refusedName) {
            *refusedName = name;
        }
        // The optional mark forgives a missing file only. An optional file that is refused or
        // cannot be opened for another reason still gives 11.
        return optional && opened.error == win32::ConfinedOpenError::kMissing ? kOptionalFileMissing
                                                                              : kFileNotOpened;
    }
    if (!opened.file->AppendTo(bytes, kNoLimit)) {
        return kFileNotOpened;
    }
    // Recorded only after the whole read succeeded. The stamp comes from the same open file as the
    // bytes, so it describes what was read, not what may stand at that name later.
    if (verified) {
        verified->files.push_back({std::wstring(name), where, opened.file->stamp()});
    }
    return 0;
}

std::wstring NarrowRoundTrip(const std::wstring& text) {
    // Well-formed text comes back unchanged; only text that UTF-8 cannot carry may differ
    // afterwards.
    return win32::Utf8ToWide(win32::WideToUtf8(text));
}

}  // namespace

ListedName ResolveListedName(std::wstring_view name, std::wstring_view packingListPath,
                             ListedForm form) {
    // This test must come before the separators are dropped, or an absolute name of the raw form
    // would turn into a relative one. The empty folder returned here is the mark by which
    // OpenListed knows an absolute name.
    if (form == ListedForm::kRaw && IsAbsoluteName(name)) {
        return {std::wstring(), std::wstring(name)};
    }
    // Taken as relative: the folder and the name with exactly one separator between them.
    while (!name.empty() && win32::IsPathSeparator(name.front())) {
        // For the list form, "\sub\a.dcp" in the packing list "C:\pkg\list.xml" gives the folder
        // "C:\pkg\" and the name "sub\a.dcp". The folder already ends in a separator, so Path()
        // can simply join the two.
        name.remove_prefix(1);
    }
    return {GetAbsoluteFolderPart(packingListPath), std::wstring(name)};
}

win32::ConfinedOpenResult OpenListed(const ListedName& where) {
    return where.folder.empty() ? win32::OpenTrustedFile(where.name)
                                : win32::OpenConfined(where.folder, where.name);
}

const VerifiedFile* Verified::Find(std::wstring_view name) const {
    // The comparison is exact, case included, and the first of several equal names wins.
    const auto found = std::find_if(files.begin(), files.end(),
                                    [&](const VerifiedFile& file) { return file.name == name; });
    return found == files.end() ? nullptr : &*found;
}

PackingList PackingList::Read(std::wstring_view path) {
    PackingList list;
    list.path = path;
    auto opened = win32::OpenConfined(GetAbsoluteFolderPart(path), GetFilePart(path));
    std::vector<std::uint8_t> bytes;
    // The bytes go to a local vector first, so a read that breaks off leaves the list without
    // bytes rather than with half of them. Bytes and stamp are set together, from one open file.
    if (opened && opened.file->AppendTo(bytes, kNoLimit)) {
        list.bytes = std::move(bytes);
        list.stamp = opened.file->stamp();
    }
    return list;
}

std::wstring GetAbsoluteFolderPart(std::wstring_view path) {
    const std::wstring folder = GetFolderPart(path);
    if (IsAbsoluteName(path)) {
        return folder;
    }
    // With the current directory "C:\work", the path "pkg\list.xml" gives "C:\work\pkg\".
    return CurrentDirectory() + L"\\" + folder;
}

bool ClimbsAboveFolder(std::wstring_view name) {
    // Depth counts the folders entered so far. "a\..\..\b" runs 1, 0, -1 and is reported at the
    // second ".."; "a\..\b" runs 1, 0, 1 and stays inside.
    long depth = 0;
    std::size_t start = 0;
    while (start <= name.size()) {
        // Without a further separator the search gives npos, which min turns into the end of the
        // name; start then passes the size and the loop ends after the last component.
        const auto end = std::min(name.find_first_of(L"\\/", start), name.size());
        const std::wstring_view part = name.substr(start, end - start);
        if (part == L"..") {
            if (--depth < 0) {
                return true;
            }
        } else if (!part.empty() && part != L".") {
            // Empty components, as in "a\\b", and "." enter no folder and must not raise the
            // depth, or they would make room for a later "..".
            ++depth;
        }
        start = end + 1;
    }
    return false;
}

int SelectFileNames(const PackingList& list, std::wstring_view xpath,
                    std::vector<std::wstring>& names) {
    const xml::DocumentPtr document = LoadPackingList(list);
    if (!document) {
        return kPackingListUnreadable;
    }
    std::vector<xml::Node> entries;
    try {
        const xml::Node root = document->DocumentElement();
        if (!root) {
            return kPackingListUnreadable;
        }
        entries = root.SelectNodes(xpath);
    } catch (const xml::SelectionError&) {
        return kPackingListUnreadable;
    }
    // A path that selects nothing still gives 0 with no names added, so callers have to test for
    // emptiness themselves.
    for (const auto& entry : entries) {
        const xml::Node name = entry.SelectSingleNode(L"Name");
        if (!name) {
            // Thrown outside the try block above. Names of earlier entries have been appended by
            // then.
            throw MissingNameError("A File entry of the packing list " +
                                   win32::WideToUtf8(list.path) + " selected by " +
                                   win32::WideToUtf8(xpath) + " has no Name element.");
        }
        names.push_back(name.Text());
    }
    return 0;
}

int CheckSignatureFile(const PackingList& list, std::wstring* refusedName) {
    try {
        std::vector<std::wstring> names;
        const int r = SelectFileNames(list, kSignatureFileEntryPath, names);
        if (r != 0) {
            return r;
        }
        // No entry and two entries both end here, since one signature file must be singled out.
        if (names.size() != 1) {
            return kNoSignatureEntry;
        }
        // The form is not known yet: an absolute name is taken as the raw form takes it, and
        // the list form refuses it when it reads the list.
        const auto opened =
            OpenListed(ResolveListedName(names.front(), list.path, ListedForm::kRaw));
        if (!opened) {
            if (opened.error == win32::ConfinedOpenError::kOutside) {
                if (refusedName) {
                    *refusedName = names.front();
                }
                return kFileNotOpened;
            }
            return kNoSignatureFile;
        }
        // The size alone decides, not the content: with the limit at 300 bytes, 299 means a raw
        // signature and 300 a signature list.
        return opened.file->size() >= kSignatureListMinSize ? kSignatureListFile
                                                            : kRawSignatureFile;
    } catch (const MissingNameError&) {
        // These two must stay ahead of the catch-all, which would otherwise report them as a
        // missing signature file.
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return kNoSignatureFile;
    }
}

int ReadSignatureFile(const PackingList& list, std::vector<SignatureRecord>& records) {
    // The records are built and checked in a local vector and handed over at the end, so a failure
    // leaves the caller's vector as it was.
    std::vector<std::wstring> names;
    int r = SelectFileNames(list, kSignatureFileEntryPath, names);
    if (r != 0) {
        return r;
    }
    if (names.empty()) {
        return kNoSignatureEntry;
    }
    // The list form's signature file lies beneath the folder like every name it gives.
    const auto opened = OpenListed(ResolveListedName(names.front(), list.path, ListedForm::kList));
    std::vector<std::uint8_t> bytes;
    if (!opened || !opened.file->AppendTo(bytes, kNoLimit)) {
        return kSignatureFileUnfit;
    }
    const xml::DocumentPtr signatureList = ParseBytes(bytes);
    if (!signatureList) {
        return kSignatureFileUnfit;
    }
    const xml::Node root = signatureList->DocumentElement();
    if (!root || root.Name() != kSignatureListRoot) {
        return kSignatureFileUnfit;
    }
    std::vector<xml::Node> signatures;
    try {
        signatures = root.SelectNodes(kSignatureEntriesPath);
    } catch (const xml::SelectionError&) {
        return kSignatureFileUnfit;
    }

    std::vector<std::wstring> signedNames;
    r = SelectFileNames(list, kSignedFileEntriesPath, signedNames);
    if (r != 0) {
        return r;
    }
    // One signature per signed file and one for the packing list itself.
    if (signatures.size() != signedNames.size() + 1) {
        // Three signed files need exactly four signatures.
        return kSignatureFileUnfit;
    }

    std::vector<SignatureRecord> read;
    for (const auto& signature : signatures) {
        const xml::Node fileName = signature.SelectSingleNode(L"File");
        const xml::Node digits = signature.SelectSingleNode(L"DigitalSignature");
        if (!fileName || !digits) {
            return kSignatureFileUnfit;
        }
        SignatureRecord record{NarrowRoundTrip(fileName.Text()), win32::WideToUtf8(digits.Text())};
        // The length is counted in UTF-8 bytes, so a character outside ASCII counts more than
        // once.
        if (record.signature.size() != kDigitalSignatureDigits) {
            return kSignatureFileUnfit;
        }
        read.push_back(std::move(record));
    }

    // The packing list's record is found without regard to ASCII case; the record keeps its own
    // spelling, so a caller can still tell a difference in case.
    const std::wstring ownName = win32::ToLowerAscii(GetFilePart(list.path));
    const auto own = std::find_if(read.begin(), read.end(), [&](const SignatureRecord& record) {
        return win32::ToLowerAscii(record.fileName) == ownName;
    });
    if (own == read.end()) {
        return kSignatureFileUnfit;
    }
    // Brings the own record to the front and keeps the order of the others: a, b, own, c becomes
    // own, a, b, c.
    std::rotate(read.begin(), own, own + 1);

    for (const auto& name : signedNames) {
        const std::wstring lowered = win32::ToLowerAscii(name);
        // The search starts after the first record, so the packing list's own signature cannot
        // stand in for that of a signed file.
        if (std::none_of(read.begin() + 1, read.end(), [&](const SignatureRecord& record) {
                return win32::ToLowerAscii(record.fileName) == lowered;
            })) {
            return kSignatureFileUnfit;
        }
    }
    // From here on callers may rely on the first record being the packing list's own and on at
    // least one record being present.
    records = std::move(read);
    return 0;
}

int IsOptionalFile(std::wstring_view fileName, const PackingList& list) {
    const xml::DocumentPtr document = LoadPackingList(list);
    if (!document) {
        return kPackingListUnreadable;
    }
    try {
        const xml::Node root = document->DocumentElement();
        if (!root) {
            return kPackingListUnreadable;
        }
        // The name is compared here, never written into an XPath text.
        for (const auto& entry : root.SelectNodes(kFileEntriesPath)) {
            // An entry may hold several Name children; a match with any one of them counts.
            const auto names = entry.SelectNodes(L"Name");
            if (std::none_of(names.begin(), names.end(),
                             [&](const xml::Node& name) { return name.Text() == fileName; })) {
                continue;
            }
            const xml::Node optional = entry.SelectSingleNode(L"Optional");
            // The first matching entry decides, even if a later one with the same name is marked
            // differently.
            if (!optional) {
                return 0;
            }
            // "TRUE", "True" and "1" mean optional; other text, such as "yes", means required.
            const std::string mark = win32::ToLowerAscii(win32::WideToUtf8(optional.Text()));
            return mark == "true" || mark == "1" ? 1 : 0;
        }
    } catch (const xml::SelectionError&) {
        return kPackingListUnreadable;
    }
    return 0;
}

int ReadFileBytes(std::wstring_view fileName, const PackingList& list,
                  std::vector<std::uint8_t>& bytes, std::wstring* refusedName, Verified* verified) {
    const int optional = IsOptionalFile(fileName, list);
    // Numbers other than 0 and 1 are failures of the lookup, not answers, and are passed on.
    if (optional != 0 && optional != 1) {
        return optional;
    }
    // The packing list's own bytes come from memory instead of a second opening, so they are those
    // the other steps parsed. Nothing is recorded in verified for it.
    if (fileName == list.path) {
        if (!list.bytes) {
            return optional == 1 ? kOptionalFileMissing : kFileNotOpened;
        }
        bytes.insert(bytes.end(), list.bytes->begin(), list.bytes->end());
        return 0;
    }
    return AppendListed(fileName, list, ListedForm::kList, optional == 1, bytes, refusedName,
                        verified);
}

int ReadSignedData(const PackingList& list, std::vector<std::uint8_t>& bytes,
                   std::wstring* refusedName, Verified* verified) {
    std::vector<std::wstring> names;
    const int r = SelectFileNames(list, kSignedFileEntriesPath, names);
    if (r != 0) {
        return r;
    }
    // The bytes are present here, because SelectFileNames gives 0 only after parsing them. The
    // parts are joined without separators, so their order is part of what is signed.
    bytes.insert(bytes.end(), list.bytes->begin(), list.bytes->end());
    for (const auto& name : names) {
        const int read =
            AppendListed(name, list, ListedForm::kRaw, false, bytes, refusedName, verified);
        // The first failure ends the reading; bytes then holds only part of the data and must not
        // be used.
        if (read != 0) {
            return read;
        }
    }
    return 0;
}

int ReadRawSignature(const PackingList& list, std::vector<std::uint8_t>& bytes,
                     std::wstring* refusedName) {
    std::vector<std::wstring> names;
    const int r = SelectFileNames(list, kSignatureFileEntryPath, names);
    if (r != 0) {
        return r;
    }
    if (names.empty()) {
        return kNoSignatureEntry;
    }
    for (const auto& name : names) {
        const auto opened = OpenListed(ResolveListedName(name, list.path, ListedForm::kRaw));
        if (!opened) {
            if (opened.error == win32::ConfinedOpenError::kOutside && refusedName) {
                *refusedName = name;
            }
            return kFileNotOpened;
        }
        // The size is checked before reading, so a large file is never read whole.
        if (opened.file->size() > kRawSignatureMaxSize) {
            return kSignatureFileUnfit;
        }
        if (!opened.file->AppendTo(bytes, kRawSignatureMaxSize)) {
            return kFileNotOpened;
        }
    }
    return 0;
}

}  // namespace ke::datapackage
