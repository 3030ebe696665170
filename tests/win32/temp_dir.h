// A fresh folder per test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/codepage.h"
#include "tests/support/temp_folder.h"

namespace ke::win32::test {

// Lets a test set up files by relative host paths and then pass the same folder to the code under
// test, either as a host path or in wide, backslashed form.
class TempDir : public ke::test::TempFolder {
public:
    std::string native(const std::string& relative = "") const {
        return relative.empty() ? path().string() : File(relative);
    }
    // The folder in the system's Windows shape, with '\' separators.
    std::wstring windows(const std::wstring& relative = L"") const {
        std::wstring out = Utf8ToWide(path().string());
        for (auto& c : out) {
            if (c == L'/')
                c = L'\\';
        }
        // The relative part is joined after the loop, so a '/' inside it stays as the caller wrote
        // it.
        return relative.empty() ? out : out + L"\\" + relative;
    }
    void Write(const std::string& relative, const std::string& content) const {
        std::filesystem::create_directories((path() / relative).parent_path());
        std::ofstream(path() / relative, std::ios::binary) << content;
    }
    std::string Read(const std::string& relative) const {
        // A file that cannot be opened reads as an empty string, just like an empty file.
        std::ifstream in(path() / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void MakeDir(const std::string& relative) const {
        std::filesystem::create_directories(path() / relative);
    }
};

}  // namespace ke::win32::test
