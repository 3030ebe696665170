// The packing-list signature check of CDataPackageAccess: the packing list and every file it
// marks as signed carry RSA signatures (PKCS#1 v1.5, SHA-1) made with the packing-list key,
// either one per file in a signature list or one raw signature over all of them.
#include <algorithm>

#include "feature_datapackageaccess/data_package_access.h"
#include "feature_datapackageaccess/data_package_hresults.h"
#include "feature_datapackageaccess/package_discovery.h"
#include "feature_datapackageaccess/packing_list_format.h"
#include "feature_datapackageaccess/packing_list_key.h"
#include "feature_datapackageaccess/signature_files.h"
#include "ke_common/log/function_trace.h"
#include "ke_common/log/log_entry.h"
#include "ke_common/errors/throw.h"
#include "platform/atl/com_bstr.h"
#include "platform/atl/com_ptr.h"
#include "platform/com/runtime.h"
#include "platform/win32/codepage.h"
#include "platform/win32/file_ops.h"
#include "platform/win32/path_text.h"
#include "platform/win32/strings.h"
#include "typelib/configuration.h"
#include "typelib/framework.h"

namespace ke::datapackage {

namespace {

std::wstring Quoted(std::wstring_view text) {
    std::wstring quoted;
    quoted.reserve(text.size() + 2);
    quoted += L'"';
    quoted += text;
    quoted += L'"';
    return quoted;
}

// What the failing call left as the thread's error information, else the code's own text.
std::string DescribeHr(HRESULT hr) {
    // Room for "0x", eight digits and the terminator, 11 characters in all.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    std::string text = code;
    CComPtr<IErrorInfo> info;
    CComBSTR description;
    if (GetErrorInfo(0, &info) == S_OK && info && SUCCEEDED(info->GetDescription(&description)) &&
        description.Length() > 0) {
        text += " ";
        text += win32::WideToUtf8(description.View());
    } else {
        text += " " + BuildErrorDescription(hr, 0, nullptr, {});
    }
    return text;
}

// Call only inside a catch handler.
std::string DescribeCurrentException() {
    // Rethrows the exception being handled so that its type can be sorted out in one place.
    try {
        throw;
    } catch (const Zor::CHrException& e) {
        return DescribeHr(e.GetHr());
    } catch (const std::bad_alloc&) {
        // This handler must stand before the one for std::exception, the base class, which would
        // otherwise take the exception first.
        return "out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown exception";
    }
}

}  // namespace

HRESULT HrFromSignatureCheckResult(int result) noexcept {
    switch (result) {
        case kSignaturesValid:
            return S_OK;
        case kPackingListUnreadable:
            return KE_E_DP_PACKING_LIST_UNREADABLE;
        case kNoSignatureEntry:
            return KE_E_DP_NO_SIGNATURE_ENTRY;
        case kFileNotOpened:
            return KE_E_DP_FILE_NOT_OPENED;
        case kRawSignatureInvalid:
            return KE_E_DP_RAW_SIGNATURE_INVALID;
        case kSignaturesInvalid:
            return KE_E_DP_SIGNATURES_INVALID;
        case kSignatureFileUnfit:
            return KE_E_DP_SIGNATURE_FILE_UNFIT;
        case kNoXmlParser:
            return KE_E_DP_NO_XML_PARSER;
        case kOwnSignatureNameCase:
            return KE_E_DP_OWN_SIGNATURE_NAME_CASE;
        case kNoSignatureFile:
            return KE_E_DP_NO_SIGNATURE_FILE;
        case kSignedFileEmpty:
            return KE_E_DP_SIGNED_FILE_EMPTY;
        default:
            return KE_E_DP_UNEXPECTED;
    }
}

SignatureCheckResult CDataPackageAccess::PerformSignatureCheck(
    const std::wstring& packingListPath, std::shared_ptr<const Verified>* verifiedOut) noexcept {
    CFunctionTrace trace("CDataPackageAccess::PerformSignatureCheck", GetLogWrapper());
    SetSignatureErrorText({});
    if (verifiedOut)
        verifiedOut->reset();
    std::wstring text;
    try {
        const PackingListKey key = BuildSignatureKey();
        const crypto::RsaPublicKeyRecord* usable = key.key ? &*key.key : nullptr;
        // Read once: every step parses these bytes, and they are what a pass installs.
        const PackingList list = PackingList::Read(packingListPath);
        auto verified = std::make_shared<Verified>();
        std::wstring refused;
        const int form = CheckSignatureFile(list, &refused);
        int result = form;
        if (form == kSignatureListFile) {
            result = CheckSignatureList(list, usable, text, *verified);
        } else if (form == kRawSignatureFile) {
            result = CheckRawSignature(list, usable, text, *verified);
        } else if (form == kFileNotOpened) {
            text = Quoted(refused);
        }
        SetSignatureErrorText(std::move(text), key.problem);
        if (result == kSignaturesValid && verifiedOut) {
            verified->path = packingListPath;
            verified->bytes = *list.bytes;
            *verifiedOut = std::move(verified);
        }
        return static_cast<SignatureCheckResult>(result);
    } catch (...) {
        // No check ends without a verdict: whatever broke it off is reported here.
        try {
            Error(KE_E_DP_CHECK_BROKEN_OFF, packingListPath, DescribeCurrentException());
        } catch (...) {
            Error(KE_E_DP_CHECK_BROKEN_OFF, packingListPath, "out of memory");
        }
        SetSignatureErrorText(std::move(text));
        return kPackingListUnreadable;
    }
}

// Returns a copy made under the lock, so a later check does not change the text that the caller
// holds.
std::wstring CDataPackageAccess::GetSignatureErrorText() const {
    std::lock_guard lock(m_signatureErrorLock);
    return m_signatureErrorText;
}

std::string CDataPackageAccess::GetSignatureKeyProblem() const {
    std::lock_guard lock(m_signatureErrorLock);
    return m_signatureKeyProblem;
}

void CDataPackageAccess::SetSignatureErrorText(std::wstring text, std::string keyProblem) noexcept {
    std::lock_guard lock(m_signatureErrorLock);
    m_signatureErrorText.swap(text);
    m_signatureKeyProblem.swap(keyProblem);
}

HRESULT CDataPackageAccess::PerformSignatureCheck2(
    const std::wstring& packingListPath, std::shared_ptr<const Verified>* verified) noexcept {
    CFunctionTrace trace("CDataPackageAccess::PerformSignatureCheck2", GetLogWrapper());
    return HrFromSignatureCheckResult(PerformSignatureCheck(packingListPath, verified));
}

PackingListKey CDataPackageAccess::BuildSignatureKey() {
    PackingListKey key = ReadPackingListKey();
    if (!key.key) {
        GetLogWrapper()->Log(1, CLogEntry::FromText(key.problem.c_str()));
    }
    return key;
}

namespace {

// The record that verifies a signed name: the first unused one of exactly that name, else the
// first unused one that equals it without regard to case, else the first that does (two signed
// names that differ only in case each take a record of their own while there are any).
std::size_t RecordFor(const std::wstring& name, const std::vector<SignatureRecord>& records,
                      std::vector<bool>& used) {
    const std::wstring lowered = win32::ToLowerAscii(name);
    std::size_t folded = 0;
    std::size_t unusedFolded = 0;
    for (std::size_t i = 1; i < records.size(); ++i) {
        if (win32::ToLowerAscii(records[i].fileName) != lowered)
            continue;
        if (!used[i] && records[i].fileName == name) {
            used[i] = true;
            return i;
        }
        if (folded == 0)
            folded = i;
        if (!used[i] && unusedFolded == 0)
            unusedFolded = i;
    }
    const std::size_t chosen = unusedFolded != 0 ? unusedFolded : folded;
    used[chosen] = true;
    return chosen;
}

// Whether a record's name, written otherwise than the packing list's, leads to another file on
// disk than the one that was read for the packing list's name.
bool NamesAnotherFile(const std::wstring& recordName, const PackingList& list,
                      const VerifiedFile& read) {
    const auto opened = OpenListed(ResolveListedName(recordName, list.path, ListedForm::kList));
    return opened && (opened.file->stamp().device != read.stamp.device ||
                      opened.file->stamp().inode != read.stamp.inode);
}

}  // namespace

int CDataPackageAccess::CheckSignatureList(const PackingList& list,
                                           const crypto::RsaPublicKeyRecord* key,
                                           std::wstring& text, Verified& verified) {
    const std::wstring& path = list.path;
    std::vector<SignatureRecord> records;
    if (ReadSignatureFile(list, records) != 0 || records.empty()) {
        return kSignatureFileUnfit;
    }
    // The list was matched to the packing list without regard to case; its own record must
    // name it exactly.
    const std::wstring ownName = GetFilePart(path);
    if (records.front().fileName != ownName) {
        text = Quoted(records.front().fileName) + L" != " + Quoted(ownName);
        return kOwnSignatureNameCase;
    }

    std::vector<std::uint8_t> bytes;
    int r = ReadFileBytes(path, list, bytes);
    if (r == kFileNotOpened) {
        text = Quoted(path);
        return kFileNotOpened;
    }
    if (r != 0 && r != kOptionalFileMissing) {
        return r;
    }
    bool allValid = VerifyDigits(records.front().signature, bytes, key);
    if (!allValid) {
        text += Quoted(path) + L",";
    }

    // Each signed name is verified over the file that the packing list's name leads to, the
    // file every reader opens for it, whatever letter case its record writes.
    std::vector<std::wstring> signedNames;
    r = SelectFileNames(list, kSignedFileEntriesPath, signedNames);
    if (r != 0) {
        return r;
    }
    std::vector<bool> used(records.size(), false);
    const std::wstring folder = GetAbsoluteFolderPart(path);
    for (const std::wstring& name : signedNames) {
        const SignatureRecord& record = records[RecordFor(name, records, used)];
        bytes.clear();
        std::wstring refused;
        r = ReadFileBytes(name, list, bytes, &refused, &verified);
        if (r == kOptionalFileMissing) {
            continue;
        }
        if (r == kFileNotOpened) {
            text += OpenFailureText(path, refused);
            return kFileNotOpened;
        }
        if (r != 0) {
            return r;
        }
        if (bytes.empty()) {
            text += Quoted(folder + name);
            return kSignedFileEmpty;
        }
        // Every signature is checked: one failure does not end the walk.
        if (!VerifyDigits(record.signature, bytes, key)) {
            allValid = false;
            text += Quoted(folder + name) + L",";
        } else if (record.fileName != name &&
                   NamesAnotherFile(record.fileName, list, verified.files.back())) {
            allValid = false;
            text += Quoted(folder + record.fileName) + L",";
        }
    }
    if (allValid) {
        return kSignaturesValid;
    }
    if (!text.empty() && text.back() == L',') {
        text.pop_back();
    }
    return kSignaturesInvalid;
}

int CDataPackageAccess::CheckRawSignature(const PackingList& list,
                                          const crypto::RsaPublicKeyRecord* key, std::wstring& text,
                                          Verified& verified) {
    const std::wstring& path = list.path;
    std::vector<std::uint8_t> data;
    std::wstring refused;
    int r = ReadSignedData(list, data, &refused, &verified);
    if (r == kFileNotOpened) {
        text = OpenFailureText(path, refused);
    }
    if (r != 0) {
        return r;
    }
    std::vector<std::uint8_t> signature;
    r = ReadRawSignature(list, signature, &refused);
    if (r == kFileNotOpened) {
        text = OpenFailureText(path, refused);
    }
    if (r != 0) {
        return r;
    }
    // A signature shorter than the key's modulus does not verify.
    const bool valid =
        key && crypto::RsaVerifySha1Signature(signature.data(), signature.size(), data.data(),
                                              data.size(), nullptr, key) == 1;
    return valid ? kSignaturesValid : kRawSignatureInvalid;
}

// Verifies one record of a signature list. A missing key counts as a failed signature, and so does
// any answer of the verifier other than 1.
bool CDataPackageAccess::VerifyDigits(const std::string& digits,
                                      const std::vector<std::uint8_t>& bytes,
                                      const crypto::RsaPublicKeyRecord* key) noexcept {
    if (!key) {
        return false;
    }
    std::uint8_t signature[kDigitalSignatureDigits / 2];
    // The limit keeps the decoder inside the buffer, which holds one byte for every two digits.
    const std::size_t length = std::min(digits.size(), kDigitalSignatureDigits);
    HexStringToByteArray(digits.c_str(), signature, length);
    // The verifier gets the decoded length, so a larger key never reads past the buffer.
    return crypto::RsaVerifySha1Signature(signature, length / 2, bytes.data(), bytes.size(),
                                          nullptr, key) == 1;
}

// A refused name is known exactly and is quoted alone. Otherwise the packing list is searched for
// signed files that do not exist, which gives an empty text when all of them exist but one could
// not be read.
std::wstring CDataPackageAccess::OpenFailureText(const std::wstring& path,
                                                 const std::wstring& refusedName) {
    return refusedName.empty() ? GetSignedFileNames(path) : Quoted(refusedName);
}

// Two characters make one byte: "1F" gives 1 * 16 + 15 = 31. Only the digits and the capital
// letters A to F count. Any other character is skipped without shifting the value, so "G7" gives
// 7. The buffer must hold length / 2 bytes, rounded up.
void CDataPackageAccess::HexStringToByteArray(const char* hex, std::uint8_t* out,
                                              std::size_t length) noexcept {
    CFunctionTrace trace("CDataPackageAccess::HexStringToByteArray", GetLogWrapper());
    static constexpr std::string_view kDigits = "0123456789ABCDEF";
    for (std::size_t i = 0; i < length; i += 2) {
        unsigned value = 0;
        for (std::size_t j = i; j < i + 2 && j < length; ++j) {
            const auto digit = kDigits.find(hex[j]);
            if (digit != std::string_view::npos) {
                value = value * 16 + static_cast<unsigned>(digit);
            }
        }
        out[i / 2] = static_cast<std::uint8_t>(value % 256);
    }
}

// Returns only the signed files that are missing, quoted and separated by commas, not all the
// signed names. The packing list is loaded again through the broker's configuration objects. A
// failure there is thrown, and PerformSignatureCheck then reports a check that broke off instead
// of the file that was not opened.
std::wstring CDataPackageAccess::GetSignedFileNames(const std::wstring& packingListPath) {
    const std::wstring folder = GetFolderPart(packingListPath);

    CComPtr<IKeFramework> framework;
    KE_THROW_IF_FAILED(
        GetSubsystemAccess()->QueryFeature(IID_IKeFramework, reinterpret_cast<void**>(&framework)));
    KE_THROW_IF_NO_INTERFACE(framework.p, IKeFramework);
    CComPtr<IKeConfigurationAccess> access;
    KE_THROW_IF_FAILED(framework->get_KeConfigurationAccess(&access));
    KE_THROW_IF_NO_INTERFACE(access.p, IKeConfigurationAccess);
    CComPtr<IKeConfiguration> packingList;
    KE_THROW_IF_FAILED(access->GetConfiguration(CComBSTR(packingListPath), &packingList));
    KE_THROW_IF_NO_INTERFACE(packingList.p, IKeConfiguration);
    CComPtr<IKeConfigurationNodes> names;
    KE_THROW_IF_FAILED(packingList->GetNodes(CComBSTR(kSignedFileNamesPath), &names));
    KE_THROW_IF_NO_INTERFACE(names.p, IKeConfigurationNodes);
    LONG count = 0;
    KE_THROW_IF_FAILED(names->get_Count(&count));

    std::wstring missing;
    const CComBSTR self(L".");
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IKeConfiguration> name;
        KE_THROW_IF_FAILED(names->get_Item(i, &name));
        KE_THROW_IF_NO_INTERFACE(name.p, IKeConfiguration);
        CComBSTR text;
        name->GetString(self, &text);
        const std::wstring_view fileName = text.View();
        // A name that climbs out of the folder is never looked for there: it counts as missing.
        const std::wstring file = folder + std::wstring(fileName);
        if (ClimbsAboveFolder(fileName) || !win32::PathFileExistsW(file.c_str())) {
            missing += Quoted(fileName) + L",";
        }
    }
    // Each name was added with a comma behind it, so the last one is one too many.
    if (!missing.empty()) {
        missing.pop_back();
    }
    return missing;
}

}  // namespace ke::datapackage
