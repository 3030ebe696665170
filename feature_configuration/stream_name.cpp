/*
 * Asks a stream for its name through Stat, treating a null stream as nameless.
 */
#include "feature_configuration/stream_name.h"

#include "platform/atl/com_text.h"
#include "platform/com/runtime.h"

namespace ke {

std::wstring StreamName(IStream* stream) {
    STATSTG stat{};
    if (!stream || FAILED(stream->Stat(&stat, STATFLAG_DEFAULT)) || !stat.pwcsName)
        return std::wstring();
    // Stat allocates the name as task memory, which the caller must free.
    return atl::TakeTaskMemText(stat.pwcsName);
}

}  // namespace ke
