// Fuzz inputs that the system reads from files: each input is written to a new file in a
// folder of the process's own, and the file is removed afterwards.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace ke::fuzz {

// The process's scratch folder, made at the first call. Removed when the fuzzer ends normally;
// a crash leaves it for the reproducer.
inline const std::filesystem::path& ProcessFolder() {
    static const struct Folder {
        std::filesystem::path path;
        Folder() {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "ke_fuzz-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr)
                std::abort();
            path = pattern;
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } folder;
    return folder.path;
}

class InputFile {
public:
    InputFile(const std::uint8_t* data, std::size_t size, const char* extension) {
        const std::filesystem::path& folder = ProcessFolder();
        static unsigned long counter = 0;
        path_ = folder / ("input" + std::to_string(++counter) + extension);
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ~InputFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    std::string native() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// A property of the system that an input broke: reported as a crash with the reason.
#define KE_FUZZ_CHECK(condition)                                                                   \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

}  // namespace ke::fuzz
