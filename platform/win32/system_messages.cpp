/*
 * Answers a Win32 error code or an HRESULT with its English message, or with nothing if the tables
 * do not hold it. SystemMessageText picks the table: a failure HRESULT that wraps a Win32 error is
 * reduced to that error and sought in kWin32, another value with the top bit set is sought whole
 * in kHresults, and the rest count as plain Win32 codes. Lookup scans the chosen table, and a text
 * that is found gets its line ending on the way out. The tables are constants, so calls share no
 * changing state.
 */
#include "platform/win32/system_messages.h"

#include "platform/com/hresult.h"
#include "platform/win32/last_error.h"

namespace ke::win32 {

namespace {

// One message. The text points at a string literal, which lives as long as the program, so Lookup
// can return the pointer without copying.
struct Entry {
    // A bare error code in kWin32, the full 32-bit HRESULT in kHresults. An entry put in the wrong
    // table would not be found.
    DWORD id;
    // Written without a line ending, since SystemMessageText adds one. Inserts such as %1 are
    // returned as they stand; nothing here fills them in.
    const wchar_t* text;
};

// The scan runs from the top, so order does not matter while ids are unique; of two entries with
// the same id the later one would be hidden. ERROR_SUCCESS is an ordinary entry, so a plain id of
// 0 has a text.
constexpr Entry kWin32[] = {
    {ERROR_SUCCESS, L"The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, L"Incorrect function."},
    {ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, L"The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, L"The system cannot open the file."},
    {ERROR_ACCESS_DENIED, L"Access is denied."},
    {ERROR_INVALID_HANDLE, L"The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY,
     L"Not enough memory resources are available to process this command."},
    {ERROR_OUTOFMEMORY, L"Not enough memory resources are available to complete this operation."},
    {ERROR_NOT_SAME_DEVICE, L"The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, L"There are no more files."},
    {ERROR_WRITE_PROTECT, L"The media is write protected."},
    {ERROR_SHARING_VIOLATION,
     L"The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     L"The process cannot access the file because another process has locked a portion of the "
     L"file."},
    {ERROR_HANDLE_EOF, L"Reached the end of the file."},
    {ERROR_NOT_SUPPORTED, L"The request is not supported."},
    {ERROR_FILE_EXISTS, L"The file exists."},
    {ERROR_INVALID_PARAMETER, L"The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, L"The pipe has been ended."},
    {ERROR_DISK_FULL, L"There is not enough space on the disk."},
    {ERROR_INSUFFICIENT_BUFFER, L"The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, L"The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, L"The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, L"The specified procedure could not be found."},
    {ERROR_DIR_NOT_EMPTY, L"The directory is not empty."},
    {ERROR_BAD_PATHNAME, L"The specified path is invalid."},
    {ERROR_ALREADY_EXISTS, L"Cannot create a file when that file already exists."},
    {ERROR_BAD_EXE_FORMAT, L"%1 is not a valid Win32 application."},
    {ERROR_FILENAME_EXCED_RANGE, L"The filename or extension is too long."},
    {ERROR_FILE_TOO_LARGE, L"The file size exceeds the limit allowed and cannot be saved."},
    {ERROR_MORE_DATA, L"More data is available."},
    {ERROR_NO_MORE_ITEMS, L"No more data is available."},
    {ERROR_DIRECTORY, L"The directory name is invalid."},
    {ERROR_NOT_OWNER, L"Attempt to release mutex not owned by caller."},
    {ERROR_MR_MID_NOT_FOUND,
     L"The system cannot find message text for message number 0x%1 in the message file for %2."},
    {ERROR_INVALID_FLAGS, L"Invalid flags."},
    {ERROR_BADDB, L"The configuration registry database is corrupt."},
    {ERROR_CANTOPEN, L"The configuration registry key could not be opened."},
    {ERROR_CANTREAD, L"The configuration registry key could not be read."},
    {ERROR_CANTWRITE, L"The configuration registry key could not be written."},
    {ERROR_NO_UNICODE_TRANSLATION,
     L"No mapping for the Unicode character exists in the target multi-byte code page."},
    {ERROR_IO_DEVICE, L"The request could not be performed because of an I/O device error."},
    {ERROR_TIMEOUT, L"This operation returned because the timeout period expired."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND,
     L"The specified resource type cannot be found in the image file."},
};

// Failure HRESULTs are negative as signed numbers, and a negative constant in the braces of an
// unsigned field is a narrowing error. The cast keeps the bits: E_FAIL becomes 0x80004005, the
// form in which callers pass it as a DWORD.
#define KE_ID(hr) static_cast<DWORD>(hr)
// Consulted for failure codes outside the Win32 facility. An entry of the form 0x8007xxxx would
// not be reached, because SystemMessageText unwraps those first: E_ACCESSDENIED, 0x80070005, takes
// its text from ERROR_ACCESS_DENIED in kWin32. A new message for such a code belongs there.
constexpr Entry kHresults[] = {
    {KE_ID(E_NOTIMPL), L"Not implemented"},
    {KE_ID(E_NOINTERFACE), L"No such interface supported"},
    {KE_ID(E_POINTER), L"Invalid pointer"},
    {KE_ID(E_ABORT), L"Operation aborted"},
    {KE_ID(E_FAIL), L"Unspecified error"},
    {KE_ID(E_PENDING), L"The data necessary to complete this operation is not yet available."},
    {KE_ID(E_UNEXPECTED), L"Catastrophic failure"},
    {KE_ID(DISP_E_UNKNOWNINTERFACE), L"Unknown interface."},
    {KE_ID(DISP_E_MEMBERNOTFOUND), L"Member not found."},
    {KE_ID(DISP_E_PARAMNOTFOUND), L"Parameter not found."},
    {KE_ID(DISP_E_TYPEMISMATCH), L"Type mismatch."},
    {KE_ID(DISP_E_UNKNOWNNAME), L"Unknown name."},
    {KE_ID(DISP_E_NONAMEDARGS), L"No named arguments."},
    {KE_ID(DISP_E_BADVARTYPE), L"Bad variable type."},
    {KE_ID(DISP_E_EXCEPTION), L"Exception occurred."},
    {KE_ID(DISP_E_OVERFLOW), L"Out of present range."},
    {KE_ID(DISP_E_BADINDEX), L"Invalid index."},
    {KE_ID(DISP_E_UNKNOWNLCID), L"Unknown language."},
    {KE_ID(DISP_E_ARRAYISLOCKED), L"Memory is locked."},
    {KE_ID(DISP_E_BADPARAMCOUNT), L"Invalid number of parameters."},
    {KE_ID(DISP_E_PARAMNOTOPTIONAL), L"Parameter not optional."},
    {KE_ID(DISP_E_BADCALLEE), L"Invalid callee."},
    {KE_ID(DISP_E_NOTACOLLECTION), L"Does not support a collection."},
    {KE_ID(DISP_E_DIVBYZERO), L"Division by zero."},
    {KE_ID(TYPE_E_ELEMENTNOTFOUND), L"Element not found."},
    {KE_ID(STG_E_INVALIDFUNCTION), L"Unable to perform requested operation."},
    {KE_ID(STG_E_FILENOTFOUND), L"%1 could not be found."},
    {KE_ID(STG_E_PATHNOTFOUND), L"The path %1 could not be found."},
    {KE_ID(STG_E_TOOMANYOPENFILES), L"There are insufficient resources to open another file."},
    {KE_ID(STG_E_ACCESSDENIED), L"Access Denied."},
    {KE_ID(STG_E_INVALIDHANDLE), L"Attempted an operation on an invalid object."},
    {KE_ID(STG_E_INSUFFICIENTMEMORY),
     L"There is insufficient memory available to complete operation."},
    {KE_ID(STG_E_INVALIDPOINTER), L"Invalid pointer error."},
    {KE_ID(STG_E_NOMOREFILES), L"There are no more entries to return."},
    {KE_ID(STG_E_DISKISWRITEPROTECTED), L"Disk is write-protected."},
    {KE_ID(STG_E_SEEKERROR), L"An error occurred during a seek operation."},
    {KE_ID(STG_E_WRITEFAULT), L"A disk error occurred during a write operation."},
    {KE_ID(STG_E_READFAULT), L"A disk error occurred during a read operation."},
    {KE_ID(STG_E_SHAREVIOLATION), L"A share violation has occurred."},
    {KE_ID(STG_E_LOCKVIOLATION), L"A lock violation has occurred."},
    {KE_ID(STG_E_FILEALREADYEXISTS), L"%1 already exists."},
    {KE_ID(STG_E_INVALIDPARAMETER), L"Invalid parameter error."},
    {KE_ID(STG_E_MEDIUMFULL), L"There is insufficient disk space to complete operation."},
    {KE_ID(STG_E_INVALIDHEADER), L"The file %1 is not a valid compound file."},
    {KE_ID(STG_E_INVALIDNAME), L"The name %1 is not valid."},
    {KE_ID(STG_E_UNKNOWN), L"An unexpected error occurred."},
    {KE_ID(STG_E_UNIMPLEMENTEDFUNCTION), L"That function is not implemented."},
    {KE_ID(STG_E_INVALIDFLAG), L"Invalid flag error."},
    {KE_ID(STG_E_REVERTED), L"The object has been invalidated by a revert operation."},
    {KE_ID(STG_E_CANTSAVE), L"Can't save."},
    {KE_ID(CLASS_E_NOAGGREGATION),
     L"Class does not support aggregation (or class object is remote)"},
    {KE_ID(CLASS_E_CLASSNOTAVAILABLE), L"ClassFactory cannot supply requested class"},
    {KE_ID(REGDB_E_CLASSNOTREG), L"Class not registered"},
    {KE_ID(CONNECT_E_NOCONNECTION), L"There is no connection for this connection ID"},
    {KE_ID(CONNECT_E_ADVISELIMIT),
     L"This implementation's limit for advisory connections has been reached"},
    {KE_ID(CONNECT_E_CANNOTCONNECT), L"Connection attempt failed"},
    {KE_ID(CONNECT_E_OVERRIDDEN), L"Must use a derived interface to connect"},
    {KE_ID(CO_E_NOTINITIALIZED), L"CoInitialize has not been called."},
};
#undef KE_ID

// N is deduced from the array, so a table can grow without a count to keep in step. Null means the
// id is not listed; it is not an error in itself.
template <std::size_t N>
const wchar_t* Lookup(const Entry (&table)[N], DWORD id) {
    for (const Entry& entry : table) {
        if (entry.id == id)
            return entry.text;
    }
    return nullptr;
}

}  // namespace

std::optional<std::wstring> SystemMessageText(DWORD id) {
    const wchar_t* text = nullptr;
    // Both tests are needed. 0x80040154 is a failure of another facility and must be sought whole,
    // while 0x00070005 has the Win32 facility but success severity, so it wraps no error and is
    // left as it is.
    if (HRESULT_FACILITY(static_cast<HRESULT>(id)) == FACILITY_WIN32 &&
        HRESULT_SEVERITY(static_cast<HRESULT>(id)) == 1) {
        // Keeps the low 16 bits: 0x80070002 becomes 2, ERROR_FILE_NOT_FOUND.
        const DWORD code = HRESULT_CODE(static_cast<HRESULT>(id));
        // 0x80070000 is marked as a failure but carries code 0. Looking it up would report that
        // the operation completed successfully, so it is treated as unknown.
        text = code == 0 ? nullptr : Lookup(kWin32, code);
    } else {
        // The top bit marks an HRESULT failure. Success HRESULTs cannot be told from Win32 codes
        // here: S_FALSE, which is 1, gets the text of ERROR_INVALID_FUNCTION.
        text = (id & 0x80000000u) != 0 ? Lookup(kHresults, id) : Lookup(kWin32, id);
    }
    // An unknown code yields no substitute text, so the caller has to provide its own wording for
    // nullopt.
    if (text == nullptr) {
        return std::nullopt;
    }
    // The ending matches the system's own messages, which close with a carriage return and line
    // feed. A caller that puts the text inside a longer line has to strip it. The result is a copy
    // the caller owns.
    return std::wstring(text) + L"\r\n";
}

}  // namespace ke::win32
