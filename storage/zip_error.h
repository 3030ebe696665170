// Failures of the zip access layer.
//
// Every failure of the zip engine leaves the layer as one ZipError whose message is
// "Zip library returned an error. Error code: N". Callers do not tell the codes apart, except that
// code 3 (kZipNoArchive: the file holds no readable zip directory: it is empty, truncated,
// corrupted or no zip archive at all) counts as "no files" where the layer says so. Every other
// failure of the engine reports 100 plus the engine's own error number (ZIP_ER_* of libzip), so
// the two ranges never meet.
#pragma once

#include <zip.h>

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace ke::storage {

inline constexpr int kZipNoArchive = 3;
inline constexpr int kZipEngineCodeBase = 100;

class ZipError : public std::runtime_error {
public:
    explicit ZipError(int code);
    int code() const noexcept { return code_; }

private:
    int code_;
};

// Returns when code is 0; else throws ZipError(code).
void ThrowIfZipError(int code);

// The layer's code for an error number of the zip engine (ZIP_ER_*).
int ZipCodeFromEngine(int engineError) noexcept;

// Throws the ZipError for the engine's error record (its zip_err field).
[[noreturn]] void ThrowZipError(const zip_error_t* error);
[[noreturn]] void ThrowZipEngineError(int engineError);

// "File '<entry>' was not found in '<archive>'." as a std::runtime_error.
[[noreturn]] void ThrowEntryNotFound(std::string_view entry, std::string_view archive);

// An entry that a stream could not hold: ZipEntryTooLarge, before anything is read.
class ZipEntryTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// "The entry '<entry>' of '<archive>' holds <size> bytes, more than the <limit> bytes a stream
// holds in memory."
[[noreturn]] void ThrowEntryTooLarge(std::string_view entry, std::string_view archive,
                                     std::uint64_t size);

}  // namespace ke::storage
