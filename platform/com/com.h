// Everything of the COM and Automation platform in one include.
#pragma once

#include "platform/com/types.h"
#include "platform/com/hresult.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/com/automation.h"
#include "platform/com/storage.h"
#include "platform/com/runtime.h"
