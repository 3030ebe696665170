// The name a stream reports for itself, used in the texts of failed stream loads.
#pragma once

#include <string>

#include "platform/com/storage.h"

namespace ke::configuration {

// The name that the stream's Stat gives, empty when it gives none.
std::wstring StreamName(IStream* stream);

}  // namespace ke::configuration
