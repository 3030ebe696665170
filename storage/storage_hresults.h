// The names of the storages's codes, which typelib/error_codes.h declares (made from
// messages.mc.txt beside this file), in this subsystem's namespace.
#pragma once

#include "typelib/error_codes.h"

namespace ke::storage {

using ::KE_E_STG_CANNOT_CREATE;
using ::KE_E_STG_COPY_INTO_SELF;
using ::KE_E_STG_COPY_ONTO_SELF;
using ::KE_E_STG_ELEMENT_OPEN;
using ::KE_E_STG_NAME_IN_USE;
using ::KE_E_STG_NO_ELEMENT;
using ::KE_E_STG_NO_STORAGE;
using ::KE_E_STG_NO_STREAM;
using ::KE_E_STG_PATH_EXISTS;
using ::KE_E_STG_PATH_NOT_FOUND;
using ::KE_E_STG_REMOVE_FAILED;
using ::KE_E_STG_STORAGE_EXISTS;
using ::KE_E_STG_STREAM_EXISTS;
using ::KE_E_STM_BAD_ORIGIN;
using ::KE_E_STM_COPY_AT_END;
using ::KE_E_STM_FILE_ACCESS;
using ::KE_E_STM_NEGATIVE_SEEK;

}  // namespace ke::storage
