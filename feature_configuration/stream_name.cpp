#include "feature_configuration/stream_name.h"

#include "platform/com/runtime.h"

namespace ke::configuration {

std::wstring StreamName(IStream* stream) {
    STATSTG stat{};
    if (!stream || FAILED(stream->Stat(&stat, STATFLAG_DEFAULT)) || !stat.pwcsName)
        return std::wstring();
    std::wstring name(stat.pwcsName);
    CoTaskMemFree(stat.pwcsName);
    return name;
}

}  // namespace ke::configuration
