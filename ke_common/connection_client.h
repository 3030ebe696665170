// Placeholder for the connection client of data package access. The data package subsystem
// replaces it with the client that follows the host's connection feature; until then it only
// keeps the owner's type name it is constructed with, so COxletFeature<T> already has the
// base in its place.
#pragma once

#include <string>

namespace ke {

template <class T>
class CConnectionClientImpl {
public:
    explicit CConnectionClientImpl(std::wstring typeName) : typeName_(std::move(typeName)) {}
    const std::wstring& ConnectionClientTypeName() const noexcept { return typeName_; }

private:
    std::wstring typeName_;
};

}  // namespace ke

using ke::CConnectionClientImpl;
