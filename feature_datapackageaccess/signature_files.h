// The stateless steps of the packing-list signature check. Each parses the packing list anew
// with a document of its own (the XML engine directly) and returns a result number
// (signature_check_result.h), 0 for success.
//
// Names that a packing list or a signature list gives never reach outside the packing list's
// folder: a relative name whose ".." components climb above it is refused as a file that
// cannot be opened (11), and the steps that read files report the refused name through
// `refusedName`. Files are read only when they are regular files, whole.
//
// Selected File entries without a Name child throw MissingNameError; exhausted memory throws
// std::bad_alloc. The check turns both into a verdict (signature_check.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ke_common/errors/exceptions.h"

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

// The packing list's folder ("/" turned into "\", up to and including the last "\"), put after
// the current directory and "\" when the path is relative. Relative names resolve against it.
std::wstring GetAbsoluteFolderPart(std::wstring_view path);

// True when the name is relative and its ".." components climb above the folder it starts in.
bool ClimbsAboveFolder(std::wstring_view name);

// The first Name child's text of every node that xpath selects, in document order: 0, or 9 when
// the packing list cannot be read or the selection fails.
int SelectFileNames(std::wstring_view path, std::wstring_view xpath,
                    std::vector<std::wstring>& names);

// 1 for a signature list (300 bytes or more), 0 for a raw signature; 9, 10 (not exactly one
// signature entry), 11 (a name climbing out, given in refusedName), 20 (missing or unreadable).
int CheckSignatureFile(std::wstring_view path, std::wstring* refusedName = nullptr);

// The records of the signature list, the packing list's own first: 0, or 9, 10, 15.
int ReadSignatureFile(std::wstring_view path, std::vector<SignatureRecord>& records);

// 1 when the first File entry whose Name text equals fileName is marked Optional, 0 when it is
// not or there is none; 9 when the packing list cannot be read.
int IsOptionalFile(std::wstring_view fileName, std::wstring_view path);

// Appends the file's bytes: the packing list itself when fileName is its path, otherwise the name
// below the packing list's folder (always taken as relative). 0, 16 (optional and missing), 11,
// or IsOptionalFile's failures.
int ReadFileBytes(std::wstring_view fileName, std::wstring_view path,
                  std::vector<std::uint8_t>& bytes, std::wstring* refusedName = nullptr);

// The raw form's signed data: the packing list followed by every signed file in document order
// (relative names below the folder, absolute ones as they stand). 0, 9, or 11.
int ReadSignedData(std::wstring_view path, std::vector<std::uint8_t>& bytes,
                   std::wstring* refusedName = nullptr);

// The raw signature's bytes: 0, 9, 10, 11, or 15 for a file larger than 256 bytes.
int ReadRawSignature(std::wstring_view path, std::vector<std::uint8_t>& bytes,
                     std::wstring* refusedName = nullptr);

}  // namespace ke::datapackage
