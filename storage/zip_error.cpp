/*
 * Turns zip failures into exceptions. Engine error numbers are first mapped to the codes callers
 * see and then thrown as ZipError, while a missing or oversized entry gets a message naming entry
 * and archive.
 */
#include "storage/zip_error.h"

#include <string>

#include "storage/stream_limit.h"

namespace ke::storage {

ZipError::ZipError(int code)
    : std::runtime_error("Zip library returned an error. Error code: " + std::to_string(code)),
      code_(code) {}

void ThrowIfZipError(int code) {
    // Expects a code already mapped, not a raw engine number.
    if (code != 0) {
        throw ZipError(code);
    }
}

int ZipCodeFromEngine(int engineError) noexcept {
    switch (engineError) {
        case ZIP_ER_OK:
            return 0;
        // The engine's ways of saying that the file holds no usable zip directory.
        case ZIP_ER_NOZIP:
        // ZipArchive::Read also raises this one for data running past the declared size, so that
        // failure carries the same code.
        case ZIP_ER_INCONS:
        case ZIP_ER_MULTIDISK:
            return kZipNoArchive;
        default:
            // The base keeps engine numbers apart from kZipNoArchive: ZIP_ER_INVAL, 18, becomes
            // 118.
            return kZipEngineCodeBase + engineError;
    }
}

void ThrowZipEngineError(int engineError) {
    // An engine failure without an error number is still a failure.
    int code = ZipCodeFromEngine(engineError);
    throw ZipError(code == 0 ? kZipEngineCodeBase + ZIP_ER_INTERNAL : code);
}

void ThrowZipError(const zip_error_t* error) {
    ThrowZipEngineError(error != nullptr ? zip_error_code_zip(error) : ZIP_ER_INTERNAL);
}

void ThrowEntryNotFound(std::string_view entry, std::string_view archive) {
    std::string message = "File '";
    message.append(entry).append("' was not found in '").append(archive).append("'.");
    // Not a ZipError, so a handler for that type alone does not catch it.
    throw std::runtime_error(message);
}

}  // namespace ke::storage

namespace ke::storage {

void ThrowEntryTooLarge(std::string_view entry, std::string_view archive, std::uint64_t size) {
    std::string message = "The entry '";
    message.append(entry).append("' of '").append(archive).append("' holds ");
    message.append(std::to_string(size)).append(" bytes, more than the ");
    message.append(std::to_string(StreamMemoryLimit())).append(" bytes a stream holds in memory.");
    // The separate type lets CKeStreamOnZip::LoadFromZip answer with STG_E_INSUFFICIENTMEMORY.
    throw ZipEntryTooLarge(message);
}

}  // namespace ke::storage
