// An open log file: every line goes out in one append under the file's lock, so lines written
// from several threads never interleave.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "platform/com/hresult.h"

namespace hesk {

class LogFile {
public:
    LogFile() = default;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile();

    // Creates the file or opens it for appending; the HRESULT of the system error on failure.
    HRESULT Open(const std::string& nativePath);
    void Append(std::string_view line);
    const std::string& Path() const noexcept { return path_; }

private:
    std::mutex lock_;
    int fd_ = -1;
    std::string path_;
};

}  // namespace hesk
