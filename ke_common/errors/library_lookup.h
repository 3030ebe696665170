// Finding the library files the system opens beside itself, and the message catalog's path.
#pragma once

#include <string>

namespace ke {

// The first existing of, in order:
//   1. the folder of this module + fileName
//   2. that folder + "..\ke_libs\" + fileName
//   3. the common program files folder + "\Omrik\Zor\Oxlet Libraries\" + fileName
//   4. otherwise, untested, the common program files folder + "\Omrik\Zor\Pellor\" + fileName
// A library name counts as existing also when the platform's library resolution finds its
// Linux form beside it. Paths are taken in full whatever their length.
std::string LocateLibraryFile(const char* fileName);

// The path of the server's own module file (the binary ke_common is linked into).
std::string GetOwnModulePath();
// Its folder, ending in a backslash.
std::string GetOwnModuleFolder();

// The message catalog ke_framework_libps.dll: found by LocateLibraryFile on first use and kept
// for the life of the process. Safe against concurrent first use.
const std::string& GetErrorMessageModulePath();

inline constexpr const char* kErrorMessageLibraryName = "ke_framework_libps.dll";

}  // namespace ke

using ke::GetErrorMessageModulePath;
using ke::LocateLibraryFile;
