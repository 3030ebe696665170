// Helpers of the XML engine tests: stderr capture, scratch folders, running a command.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/temp_folder.h"

namespace ke::xml::test {

// Redirects fd 2 into a file for its lifetime; Stop() gives what was written.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        saved_ = ::dup(2);
        file_ = std::tmpfile();
        ::dup2(::fileno(file_), 2);
    }
    ~StderrCapture() { Stop(); }

    std::string Stop() {
        if (saved_ < 0)
            return text_;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
        std::rewind(file_);
        int c;
        while ((c = std::fgetc(file_)) != EOF)
            text_ += static_cast<char>(c);
        std::fclose(file_);
        return text_;
    }

private:
    int saved_ = -1;
    std::FILE* file_ = nullptr;
    std::string text_;
};

using ScratchDir = ke::test::TempFolder;

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// xmllint's verdict on a file (an independent parser): its exit status, 0 when well-formed.
inline int Xmllint(const std::filesystem::path& p) {
    const std::string command = "xmllint --noout --nonet '" + p.string() + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace ke::xml::test

namespace ke::xml::test {

inline bool HaveXmllint() {
    return std::system("command -v xmllint >/dev/null 2>&1") == 0;
}

}  // namespace ke::xml::test
