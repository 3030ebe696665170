// The stateless steps of the packing-list signature check. The packing list is read once per
// check (PackingList::Read) and each step parses those bytes anew with a document of its own (the
// XML engine directly), so every step, and whatever is installed after the check, sees the very
// bytes that were verified. Each returns a result number (signature_check_result.h), 0 for
// success.
//
// Names that a packing list or a signature list gives are resolved by one resolver
// (ResolveListedName) that the check and every later reader share, and opened beneath the packing
// list's folder (win32::OpenConfined): no "..", link or absolute form leads out of it, and only
// regular files are read, whole, without blocking. A name that leaves is a file that cannot be
// opened (11), reported through `refusedName`. The raw form alone keeps absolute names: they are
// opened as they stand. Every file read is recorded with its stamp (Verified), so that a later
// reader can tell the file it opens from the one that was checked.
//
// Selected File entries without a Name child throw MissingNameError; exhausted memory throws
// std::bad_alloc. The check turns both into a verdict (signature_check.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ke_common/errors/exceptions.h"
#include "platform/win32/confined_file.h"

namespace ke::datapackage {

struct SignatureRecord {
    std::wstring fileName;
    std::string signature;  // the DigitalSignature text
};

// A File entry that a path selected has no Name child.
class MissingNameError : public Zor::CException {
public:
    using Zor::CException::CException;
};

// CheckSignatureFile's answers besides the failure numbers.
inline constexpr int kRawSignatureFile = 0;
inline constexpr int kSignatureListFile = 1;

// Where a name given by a packing list lives: beneath the packing list's folder, or (raw form
// only) an absolute path as it stands.
struct ListedName {
    std::wstring folder;  // the packing list's folder (GetAbsoluteFolderPart); empty for absolute
    std::wstring name;    // relative to it, or the absolute path
    std::wstring Path() const { return folder + name; }
};

// Which signature form a name is read for: the list form takes every name as relative to the
// folder (leading separators dropped), the raw form keeps absolute names as they stand.
enum class ListedForm { kList, kRaw };

ListedName ResolveListedName(std::wstring_view name, std::wstring_view packingListPath,
                             ListedForm form);
win32::ConfinedOpenResult OpenListed(const ListedName& where);

// A file the check read: the name the packing list gives it, where it was read, and its stamp.
struct VerifiedFile {
    std::wstring name;
    ListedName where;
    win32::FileStamp stamp;
};

// What a check read: the packing list's bytes and every signed file. A later reader of a signed
// file opens it where the check read it and compares its stamp.
struct Verified {
    std::wstring path;
    std::vector<std::uint8_t> bytes;
    std::vector<VerifiedFile> files;

    // The file read for this name (as the packing list gives it, exactly); null when none was.
    const VerifiedFile* Find(std::wstring_view name) const;
};

// A packing list as one check reads it: opened once beneath its folder; `bytes` is empty when it
// cannot be read.
struct PackingList {
    std::wstring path;
    std::optional<std::vector<std::uint8_t>> bytes;
    win32::FileStamp stamp;

    static PackingList Read(std::wstring_view path);
};

// The packing list's folder ("/" turned into "\", up to and including the last "\"), put after
// the current directory and "\" when the path is relative. Relative names resolve against it.
std::wstring GetAbsoluteFolderPart(std::wstring_view path);

// True when the name is relative and its ".." components climb above the folder it starts in.
bool ClimbsAboveFolder(std::wstring_view name);

// The first Name child's text of every node that xpath selects, in document order: 0, or 9 when
// the packing list cannot be read or the selection fails.
int SelectFileNames(const PackingList& list, std::wstring_view xpath,
                    std::vector<std::wstring>& names);

// 1 for a signature list (300 bytes or more), 0 for a raw signature; 9, 10 (not exactly one
// signature entry), 11 (a name climbing out, given in refusedName), 20 (missing or unreadable).
int CheckSignatureFile(const PackingList& list, std::wstring* refusedName = nullptr);

// The records of the signature list, the packing list's own first: 0, or 9, 10, 15.
int ReadSignatureFile(const PackingList& list, std::vector<SignatureRecord>& records);

// 1 when the first File entry whose Name text equals fileName is marked Optional, 0 when it is
// not or there is none; 9 when the packing list cannot be read.
int IsOptionalFile(std::wstring_view fileName, const PackingList& list);

// Appends the file's bytes: the packing list's own when fileName is its path, otherwise the name
// below the packing list's folder (always taken as relative), recorded in `verified` when given.
// 0, 16 (optional and missing), 11, or IsOptionalFile's failures.
int ReadFileBytes(std::wstring_view fileName, const PackingList& list,
                  std::vector<std::uint8_t>& bytes, std::wstring* refusedName = nullptr,
                  Verified* verified = nullptr);

// The raw form's signed data: the packing list followed by every signed file in document order
// (relative names below the folder, absolute ones as they stand), each recorded in `verified`
// when given. 0, 9, or 11.
int ReadSignedData(const PackingList& list, std::vector<std::uint8_t>& bytes,
                   std::wstring* refusedName = nullptr, Verified* verified = nullptr);

// The raw signature's bytes: 0, 9, 10, 11, or 15 for a file larger than 256 bytes.
int ReadRawSignature(const PackingList& list, std::vector<std::uint8_t>& bytes,
                     std::wstring* refusedName = nullptr);

}  // namespace ke::datapackage
