#include "platform/win32/atomic_write.h"

#include <cerrno>

namespace ke::win32 {
namespace {

// Writes `content` through a replacement of the file at nativePath and puts it in place.
std::error_code WriteWhole(const std::string& nativePath, std::span<const std::uint8_t> content,
                           ReplacementFile::Placing placing, NewFileStep* failedStep) {
    NewFileStep step = NewFileStep::kCreate;
    int error = 0;
    if (std::optional<ReplacementFile> file = ReplacementFile::Open(nativePath, placing, error)) {
        if (file->Write(content.data(), content.size())) {
            error = file->Commit(&step);
        } else {
            error = errno;
            step = NewFileStep::kWrite;
        }
    }
    if (error != 0 && failedStep)
        *failedStep = step;
    return error == 0 ? std::error_code() : std::error_code(error, std::generic_category());
}

}  // namespace

std::error_code WriteNativeFileAtomic(const std::string& nativePath,
                                      std::span<const std::uint8_t> content) {
    return WriteWhole(nativePath, content, ReplacementFile::Placing::kReplace, nullptr);
}

std::error_code WriteNewNativeFile(const std::string& nativePath,
                                   std::span<const std::uint8_t> content, NewFileStep* failedStep) {
    return WriteWhole(nativePath, content, ReplacementFile::Placing::kCreateNew, failedStep);
}

}  // namespace ke::win32
