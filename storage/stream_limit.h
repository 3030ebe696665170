// The storages' name for the platform's stream memory limit (platform/win32/stream_limit.h):
// streams hold their element whole, so an entry or file beyond it is refused when it is opened.
#pragma once

#include "platform/win32/stream_limit.h"

namespace ke::storage {

using win32::kDefaultStreamLimit;
using win32::kMaxStreamLimit;
using win32::kStreamLimitKey;
using win32::kStreamLimitValue;
using win32::StreamLimitFromSetting;
using win32::StreamMemoryLimit;

}  // namespace ke::storage
