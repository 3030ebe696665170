/*
 * Moves whole files in and out of memory, lists folders and runs outside programs. RunPython ties
 * the parts together: it saves the script in a folder of its own, quotes the path and the
 * arguments with ShellQuote and passes the line to RunCommand, which collects the output through a
 * pipe. A file that cannot be read or written throws std::runtime_error, while a pipe that cannot
 * be opened gives status -1.
 */
#include "tests/storage/test_support.h"

#include <algorithm>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace ke::storage::test {

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
        // escaped quote and reopens it: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

CommandResult RunCommand(const std::string& command) {
    struct PipeClose {
        int* status;
        void operator()(FILE* pipe) const { *status = ::pclose(pipe); }
    };
    CommandResult result;
    int rawStatus = -1;
    {
        // The block ends before rawStatus is used, because pclose, called by the deleter, waits
        // for the shell and fills it in.
        std::unique_ptr<FILE, PipeClose> pipe(::popen(command.c_str(), "r"), PipeClose{&rawStatus});
        if (!pipe) {
            return result;
        }
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
            result.output.append(buffer, n);
        }
    }
    // A shell ended by a signal has no exit code and reports -1.
    result.status = WIFEXITED(rawStatus) ? WEXITSTATUS(rawStatus) : -1;
    return result;
}

CommandResult RunPython(const std::string& script, const std::vector<std::string>& args) {
    TempDir dir;
    std::string file = dir / "script.py";
    WriteBytes(file, Bytes(script));
    std::string command = "python3 " + ShellQuote(file);
    for (const std::string& arg : args) {
        command += " " + ShellQuote(arg);
    }
    return RunCommand(command + " 2>&1");
}

std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace ke::storage::test
