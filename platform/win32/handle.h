// Kernel object handles: mutexes, open files and directory searches share one handle type and
// one CloseHandle, as on Windows.
#pragma once

#include "platform/com/owner.h"
#include "platform/com/types.h"

namespace ke::win32 {

// Every handle points at one of these; CloseHandle destroys it.
struct KernelObject {
    virtual ~KernelObject() = default;
};

using HANDLE = KernelObject*;
using HLOCAL = void*;
using LPSECURITY_ATTRIBUTES = void*;

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// Closes a mutex or file handle. FALSE with ERROR_INVALID_HANDLE for null or
// INVALID_HANDLE_VALUE.
BOOL CloseHandle(HANDLE handle);

// Closes the handle it holds when it goes.
using UniqueHandle = ke::Owner<KernelObject, CloseHandle>;

}  // namespace ke::win32
