// Temporary folders, whole-file bytes and outside tools (Info-ZIP, python3) for the storage tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace ke::storage::test {

class TempDir : public ke::test::TempFolder {
public:
    std::string operator/(const std::string& name) const { return File(name); }
};

std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> Bytes(const std::string& text);

// Runs a shell command; its exit status, and its standard output (and error, with 2>&1).
struct CommandResult {
    int status = -1;
    std::string output;
};
CommandResult RunCommand(const std::string& command);

// Runs a python3 script with the given arguments (each quoted for the shell).
CommandResult RunPython(const std::string& script, const std::vector<std::string>& args = {});

std::string ShellQuote(const std::string& text);

// The names of what a folder holds, sorted (not below its sub-folders).
std::vector<std::string> NamesIn(const std::filesystem::path& folder);

}  // namespace ke::storage::test
