// Holds this process's file size limit (RLIMIT_FSIZE) at a few bytes while it lives, with
// SIGXFSZ ignored, so that a write beyond the limit fails with EFBIG instead of ending the
// process: a disk that refuses content, for the tests of what a failed write leaves.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cstddef>

namespace ke::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(std::size_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &previous_);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::sigaction(SIGXFSZ, &previous_, nullptr);
    }

private:
    struct sigaction previous_ {};
    rlimit old_{};
};

}  // namespace ke::test
