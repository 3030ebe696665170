// Message formatting: any format text, with every insert given, formats or fails with a code;
// nothing is thrown and the output stays within what the limits allow.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/input_file.h"
#include "platform/win32/format_message.h"
#include "platform/win32/local_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ke::win32;
    // Every argument reads as a narrow and as a wide string ("x") and as a number.
    static const wchar_t kText[] = L"x";
    DWORD_PTR arguments[99];
    for (auto& argument : arguments)
        argument = reinterpret_cast<DWORD_PTR>(kText);
    const std::string format(reinterpret_cast<const char*>(data), size);
    for (const bool wide : {false, true}) {
        void* text = nullptr;
        const DWORD flags = FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                            FORMAT_MESSAGE_ARGUMENT_ARRAY;
        DWORD length = 0;
        if (wide) {
            const std::wstring wideFormat(format.begin(), format.end());
            length =
                FormatMessageW(flags, wideFormat.c_str(), 0, 0, reinterpret_cast<LPWSTR>(&text), 0,
                               reinterpret_cast<va_list*>(arguments));
        } else {
            length = FormatMessageA(flags, format.c_str(), 0, 0, reinterpret_cast<LPSTR>(&text), 0,
                                    reinterpret_cast<va_list*>(arguments));
        }
        // Each input character yields at most one insert of the largest width (or "\r\n"),
        // and a narrow character of the output takes at most four bytes.
        KE_FUZZ_CHECK(length <= 4 * (size + 1) * (kMaxInsertWidth + 32));
        LocalFree(text);
    }
    return 0;
}
