// The variant packing list (*.vpl) as the system reads it: the paths evaluated on it and on its
// signature list, and the marks of its File entries. Element names are case-sensitive; every
// path starts at the document root, and single values are taken from the first match in
// document order. Texts are taken as they stand: no blanks are trimmed.
//
//   VariantPackingList
//     Variant
//       VariantIdentification / ProductCode, TypeDesignator
//       VariantVersion, SwVersion
//       FileList / File*: Name (relative to the list's folder), FileType ("Signature" exactly;
//                         "dcp" in any case), Signed and Optional ("true" in any case, or "1")
//
//   Signatures                       (a signature file of 300 bytes or more)
//     Signature*: File, DigitalSignature (256 upper-case hexadecimal digits, 128 bytes)
//
// A signature file below 300 bytes is a raw signature: at most 256 bytes over the packing list
// followed by every signed file in document order.
#pragma once

#include <cstddef>
#include <string_view>

namespace ke::datapackage {

inline constexpr std::wstring_view kProductCodePath =
    L"/VariantPackingList/Variant/VariantIdentification/ProductCode";
inline constexpr std::wstring_view kTypeDesignatorPath =
    L"/VariantPackingList/Variant/VariantIdentification/TypeDesignator";
inline constexpr std::wstring_view kVariantVersionPath =
    L"/VariantPackingList/Variant/VariantVersion";
inline constexpr std::wstring_view kSwVersionPath = L"/VariantPackingList/Variant/SwVersion";
inline constexpr std::wstring_view kFileEntriesPath = L"/VariantPackingList/Variant/FileList/File";
inline constexpr std::wstring_view kSignatureFileEntryPath =
    L"/VariantPackingList/Variant/FileList/File[FileType='Signature']";
// translate() folds only T, R, U and E, so "true" counts in any mix of letter cases.
inline constexpr std::wstring_view kSignedFileEntriesPath =
    L"/VariantPackingList/Variant/FileList/File[translate(Signed, 'TRUE','true') = 'true' or "
    L"Signed='1']";
inline constexpr std::wstring_view kSignedFileNamesPath =
    L"/VariantPackingList/Variant/FileList/File[translate(Signed, 'TRUE','true') = 'true' or "
    L"Signed='1']/Name";
inline constexpr std::wstring_view kDcpFileEntriesPath =
    L"/VariantPackingList/Variant/FileList/File[translate(FileType, 'DCP','dcp') = 'dcp']";

inline constexpr std::wstring_view kSignatureListRoot = L"Signatures";
inline constexpr std::wstring_view kSignatureEntriesPath = L"/Signatures/Signature";

// At this size or above a signature file is a signature list, below it a raw signature.
inline constexpr std::size_t kSignatureListMinSize = 300;
inline constexpr std::size_t kRawSignatureMaxSize = 256;
inline constexpr std::size_t kDigitalSignatureDigits = 256;

}  // namespace ke::datapackage
