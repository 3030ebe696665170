/*
 * Turns a packing list into what a signature check needs: the form of its signature file, the
 * records of a signature list, and the bytes that signatures cover. The functions share no state,
 * and the packing list is loaded and parsed anew by each function that needs it. Listed names
 * become paths through ResolveListedName or ReadFileBytes, which refuse a relative name that
 * climbs out of the packing list's folder. Ordinary failures come back as SignatureCheckResult
 * numbers, while a File entry without a Name is thrown as MissingNameError.
 */
#include "feature_datapackageaccess/signature_files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "feature_datapackageaccess/package_discovery.h"
#include "feature_datapackageaccess/packing_list_format.h"
#include "feature_datapackageaccess/regular_file.h"
#include "feature_datapackageaccess/signature_check_result.h"
#include "platform/win32/codepage.h"
#include "platform/win32/file_ops.h"
#include "platform/win32/native_path.h"
#include "platform/win32/path_text.h"
#include "platform/win32/strings.h"
#include "platform/xml/xml.h"

namespace ke::datapackage {

namespace {

// The document of a packing list or signature list, or null when it cannot be read or parsed.
xml::DocumentPtr LoadXmlFile(std::wstring_view path) {
    std::vector<std::uint8_t> bytes;
    if (!AppendRegularFile(path, bytes)) {
        return nullptr;
    }
    // Only a parse failure becomes null. Exhausted memory passes on to the caller, so it is not
    // mistaken for a bad document.
    try {
        return xml::Document::Parse(std::as_bytes(std::span(bytes)));
    } catch (const xml::ParseError&) {
        return nullptr;
    }
}

std::wstring CurrentDirectory() {
    std::string buffer(256, '\0');
    // ERANGE means that the buffer is too small, so it grows from 256 to 512 bytes and so on. Any
    // other error gives an empty text.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
    // Cuts off the unused rest of the buffer, which would otherwise become part of the path.
    buffer.resize(buffer.find('\0'));
    return win32::FromNativePath(buffer);
}

bool IsAbsoluteName(std::wstring_view name) {
    // A view need not end in a null character, which the C string taken by PathIsRelativeW must
    // have.
    const std::wstring text(name);
    return !win32::PathIsRelativeW(text.c_str());
}

// A name from the packing list as a path: absolute names stand, relative ones go below the
// packing list's folder unless they climb out of it (nullopt, the name in refusedName).
std::optional<std::wstring> ResolveListedName(std::wstring_view name, std::wstring_view path,
                                              std::wstring* refusedName) {
    if (IsAbsoluteName(name)) {
        return std::wstring(name);
    }
    if (ClimbsAboveFolder(name)) {
        if (refusedName) {
            *refusedName = name;
        }
        return std::nullopt;
    }
    return GetAbsoluteFolderPart(path) + std::wstring(name);
}

// Reads every named file (resolved as ResolveListedName does) after what bytes holds: 0 or 11.
int AppendListedFiles(const std::vector<std::wstring>& names, std::wstring_view path,
                      std::vector<std::uint8_t>& bytes, std::wstring* refusedName) {
    for (const auto& name : names) {
        const auto file = ResolveListedName(name, path, refusedName);
        // The first failure ends the walk. Bytes of the files before it stay in the vector, so a
        // caller must not use them unless the result is 0.
        if (!file || !AppendRegularFile(*file, bytes)) {
            return kFileNotOpened;
        }
    }
    return 0;
}

std::wstring NarrowRoundTrip(const std::wstring& text) {
    return win32::Utf8ToWide(win32::WideToUtf8(text));
}

}  // namespace

// Callers put a file name straight behind the result, so it has to end with a separator. A
// relative path is completed with the process's current directory at the time of the call.
std::wstring GetAbsoluteFolderPart(std::wstring_view path) {
    const std::wstring folder = GetFolderPart(path);
    if (IsAbsoluteName(path)) {
        return folder;
    }
    return CurrentDirectory() + L"\\" + folder;
}

// Works on the text alone and never touches the disk. Each ordinary part goes one level down and
// each ".." one level up; the name climbs as soon as the depth falls below zero. So a\..\b runs
// through 1, 0, 1 and stays inside, while a\..\..\b runs through 1, 0, -1 and is refused, even if
// later parts lead down again.
bool ClimbsAboveFolder(std::wstring_view name) {
    long depth = 0;
    std::size_t start = 0;
    while (start <= name.size()) {
        const auto end = std::min(name.find_first_of(L"\\/", start), name.size());
        const std::wstring_view part = name.substr(start, end - start);
        if (part == L"..") {
            if (--depth < 0) {
                return true;
            }
        } else if (!part.empty() && part != L".") {
            ++depth;
        }
        start = end + 1;
    }
    return false;
}

// Appends to names and returns 0 even when nothing matches the XPath, so each caller decides what
// an empty result means.
int SelectFileNames(std::wstring_view path, std::wstring_view xpath,
                    std::vector<std::wstring>& names) {
    const xml::DocumentPtr document = LoadXmlFile(path);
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
    for (const auto& entry : entries) {
        const xml::Node name = entry.SelectSingleNode(L"Name");
        if (!name) {
            throw MissingNameError("A File entry of the packing list " + win32::WideToUtf8(path) +
                                   " selected by " + win32::WideToUtf8(xpath) +
                                   " has no Name element.");
        }
        names.push_back(name.Text());
    }
    return 0;
}

// The form is decided by size alone. The content of the signature file is looked at only later, by
// ReadSignatureFile or ReadRawSignature.
int CheckSignatureFile(std::wstring_view path, std::wstring* refusedName) {
    try {
        std::vector<std::wstring> names;
        const int r = SelectFileNames(path, kSignatureFileEntryPath, names);
        if (r != 0) {
            return r;
        }
        if (names.size() != 1) {
            return kNoSignatureEntry;
        }
        const auto file = ResolveListedName(names.front(), path, refusedName);
        if (!file) {
            return kFileNotOpened;
        }
        if (!win32::PathFileExistsW(file->c_str())) {
            return kNoSignatureFile;
        }
        // PathFileExistsW is also true for a folder; asking for the size turns down whatever is
        // not a regular file.
        const auto size = RegularFileSize(*file);
        if (!size) {
            return kNoSignatureFile;
        }
        return *size >= kSignatureListMinSize ? kSignatureListFile : kRawSignatureFile;
    } catch (const MissingNameError&) {
        // This exception and std::bad_alloc are passed on so that PerformSignatureCheck reports a
        // check that broke off. The last handler would turn them into a missing signature file.
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return kNoSignatureFile;
    }
}

// On success the packing list's own record comes first and the others follow in the order of the
// signature list. The records are gathered in a local vector and handed over at the end, so a
// failure leaves the caller's vector as it was.
int ReadSignatureFile(std::wstring_view path, std::vector<SignatureRecord>& records) {
    std::vector<std::wstring> names;
    int r = SelectFileNames(path, kSignatureFileEntryPath, names);
    if (r != 0) {
        return r;
    }
    if (names.empty()) {
        return kNoSignatureEntry;
    }
    const auto file = ResolveListedName(names.front(), path, nullptr);
    if (!file) {
        return kSignatureFileUnfit;
    }
    const xml::DocumentPtr list = LoadXmlFile(*file);
    if (!list) {
        return kSignatureFileUnfit;
    }
    const xml::Node root = list->DocumentElement();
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
    r = SelectFileNames(path, kSignedFileEntriesPath, signedNames);
    if (r != 0) {
        return r;
    }
    // One signature per signed file and one for the packing list itself.
    if (signatures.size() != signedNames.size() + 1) {
        // Three signed files, for example, need exactly four signatures.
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
        // Only the length is tested here; the characters are first looked at when VerifyDigits
        // decodes them.
        if (record.signature.size() != kDigitalSignatureDigits) {
            return kSignatureFileUnfit;
        }
        read.push_back(std::move(record));
    }

    const std::wstring ownName = win32::ToLowerAscii(GetFilePart(path));
    const auto own = std::find_if(read.begin(), read.end(), [&](const SignatureRecord& record) {
        return win32::ToLowerAscii(record.fileName) == ownName;
    });
    if (own == read.end()) {
        return kSignatureFileUnfit;
    }
    // Moves the own record to the front and keeps the order of the rest: a, b, own, c becomes own,
    // a, b, c.
    std::rotate(read.begin(), own, own + 1);

    for (const auto& name : signedNames) {
        const std::wstring lowered = win32::ToLowerAscii(name);
        // The search starts behind the first record, so the packing list's own signature cannot
        // stand in for that of a signed file.
        if (std::none_of(read.begin() + 1, read.end(), [&](const SignatureRecord& record) {
                return win32::ToLowerAscii(record.fileName) == lowered;
            })) {
            return kSignatureFileUnfit;
        }
    }
    records = std::move(read);
    return 0;
}

// Returns 1 for optional, 0 for required, or kPackingListUnreadable, so the result must not be
// used as a plain truth value. The first entry with exactly this name decides, and a name without
// an entry counts as required.
int IsOptionalFile(std::wstring_view fileName, std::wstring_view path) {
    const xml::DocumentPtr document = LoadXmlFile(path);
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
            const auto names = entry.SelectNodes(L"Name");
            if (std::none_of(names.begin(), names.end(),
                             [&](const xml::Node& name) { return name.Text() == fileName; })) {
                continue;
            }
            const xml::Node optional = entry.SelectSingleNode(L"Optional");
            if (!optional) {
                return 0;
            }
            const std::string mark = win32::ToLowerAscii(win32::WideToUtf8(optional.Text()));
            return mark == "true" || mark == "1" ? 1 : 0;
        }
    } catch (const xml::SelectionError&) {
        return kPackingListUnreadable;
    }
    return 0;
}

int ReadFileBytes(std::wstring_view fileName, std::wstring_view path,
                  std::vector<std::uint8_t>& bytes, std::wstring* refusedName) {
    const int optional = IsOptionalFile(fileName, path);
    // Anything but 0 and 1 is a failure number and not an answer.
    if (optional != 0 && optional != 1) {
        return optional;
    }
    std::wstring file;
    if (fileName == path) {
        file = path;
    } else if (ClimbsAboveFolder(fileName)) {
        if (refusedName) {
            *refusedName = fileName;
        }
        return kFileNotOpened;
    } else {
        file = GetAbsoluteFolderPart(path) + std::wstring(fileName);
    }
    if (!AppendRegularFile(file, bytes)) {
        // Being optional excuses only a failed read. A name that climbs out of the folder was
        // already refused above, optional or not.
        return optional == 1 ? kOptionalFileMissing : kFileNotOpened;
    }
    return 0;
}

int ReadSignedData(std::wstring_view path, std::vector<std::uint8_t>& bytes,
                   std::wstring* refusedName) {
    std::vector<std::wstring> names;
    const int r = SelectFileNames(path, kSignedFileEntriesPath, names);
    if (r != 0) {
        return r;
    }
    // The packing list goes in first and the files follow in the order of their entries. The raw
    // signature is verified over this exact sequence, so another order would make it fail.
    if (!AppendRegularFile(path, bytes)) {
        return kFileNotOpened;
    }
    return AppendListedFiles(names, path, bytes, refusedName);
}

// Signatures of several entries would be joined in entry order, although CheckSignatureFile lets
// only a packing list with a single entry get this far.
int ReadRawSignature(std::wstring_view path, std::vector<std::uint8_t>& bytes,
                     std::wstring* refusedName) {
    std::vector<std::wstring> names;
    const int r = SelectFileNames(path, kSignatureFileEntryPath, names);
    if (r != 0) {
        return r;
    }
    if (names.empty()) {
        return kNoSignatureEntry;
    }
    for (const auto& name : names) {
        const auto file = ResolveListedName(name, path, refusedName);
        if (!file) {
            return kFileNotOpened;
        }
        // The size is checked before reading, so a large file is never read whole.
        const auto size = RegularFileSize(*file);
        if (size && *size > kRawSignatureMaxSize) {
            return kSignatureFileUnfit;
        }
        std::vector<std::uint8_t> signature;
        if (!size || !AppendRegularFile(*file, signature)) {
            return kFileNotOpened;
        }
        // Tested again on the bytes read, because the file may have grown since its size was
        // taken.
        if (signature.size() > kRawSignatureMaxSize) {
            return kSignatureFileUnfit;
        }
        bytes.insert(bytes.end(), signature.begin(), signature.end());
    }
    return 0;
}

}  // namespace ke::datapackage
