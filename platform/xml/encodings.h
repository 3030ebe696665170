// The encodings a document may declare. A document is saved in the encoding it declares, so
// only those that the serialiser writes back faithfully are accepted: stateless encodings in
// which every byte sequence the writer produces reads back as the same characters, and in which
// a character that the encoding lacks can stand as a character reference. A stateful or
// ASCII-unsafe encoding (UTF-7, ISO-2022-*, EBCDIC, Shift_JIS with its yen sign in place of the
// backslash) is refused at load, before a change could save the document in a form that no
// longer loads or reads differently.
#pragma once

#include <span>
#include <string_view>

namespace ke::xml {

// The accepted names, compared without regard to ASCII case.
std::span<const std::string_view> WritableEncodings() noexcept;
bool IsWritableEncoding(std::string_view name) noexcept;

}  // namespace ke::xml
