// A message catalog of the test's own, written to a fresh folder as "<name>.mc", so that a
// lookup of "<folder>\<name>.dll" opens it as the library's message table.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace ke::test {

class CatalogFolder {
public:
    CatalogFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::temp_directory_path() /
                  ("ke_common_" + std::to_string(::getpid()) + "_" + info->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    ~CatalogFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Writes the catalog and returns the library path the system would open.
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(folder_ / (name + ".mc"), std::ios::binary) << text;
        return Library(name);
    }
    std::string Library(const std::string& name) const {
        return (folder_ / (name + ".dll")).string();
    }

private:
    std::filesystem::path folder_;
};

}  // namespace ke::test
