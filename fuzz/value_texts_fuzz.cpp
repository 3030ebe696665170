// The value texts a document or a file check holds: CRC-32 texts, numbers, Booleans and byte
// texts read back what the system writes, and file URLs give a path or nothing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "crypto/crc_text.h"
#include "feature_configuration/value_text.h"
#include "fuzz/input_file.h"
#include "platform/win32/codepage.h"
#include "platform/win32/file_url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace vt = ke::value_text;
    const std::string_view narrow(reinterpret_cast<const char*>(data), size);
    ke::crypto::ParseCrcText(narrow);
    const std::wstring text = ke::win32::Utf8ToWide(narrow);

    if (const auto value = vt::ParseLong(text))
        KE_FUZZ_CHECK(vt::ParseLong(vt::FormatLong(*value)) == value);
    if (const auto value = vt::ParseDouble(text)) {
        // Values beyond the double range read as infinite; finite ones are written as numbers.
        if (std::isfinite(*value))
            KE_FUZZ_CHECK(vt::ParseDouble(vt::FormatDouble(*value)).has_value());
        vt::FormatDoubleForLog(*value);
    }
    if (const auto value = vt::ParseBoolean(text))
        KE_FUZZ_CHECK(vt::ParseBoolean(vt::FormatBoolean(*value)) == value);
    if (const auto bytes = vt::ParseBytes(text)) {
        KE_FUZZ_CHECK(!bytes->empty() && bytes->size() * 2 == text.size());
        KE_FUZZ_CHECK(vt::ParseBytes(vt::FormatBytes(bytes->data(), bytes->size())) == bytes);
    }
    // Any bytes as byte text round-trip.
    const std::wstring written = vt::FormatBytes(data, size);
    if (size > 0)
        KE_FUZZ_CHECK(vt::ParseBytes(written) == std::vector<std::uint8_t>(data, data + size));

    if (text.find(L'\0') == std::wstring::npos) {
        if (const auto path = ke::win32::PathFromFileUrl(text))
            KE_FUZZ_CHECK(path->find(L'\0') == std::wstring::npos);
    }
    return 0;
}
