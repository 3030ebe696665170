// The connection point of configuration documents for _IKeConfigurationEvents. Clients may
// connect and disconnect sinks; the interface has no members, so nothing is ever fired.
#pragma once

#include "platform/atl/connection_point.h"
#include "typelib/configuration.h"

namespace ke::configuration {

template <class T>
class CProxy_IKeConfigurationEvents
    : public IConnectionPointImpl<T, &DIID__IKeConfigurationEvents> {};

}  // namespace ke::configuration
