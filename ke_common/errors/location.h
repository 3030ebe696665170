// The location text of a failed check: the source file name, the line in parentheses and
// " : Warning: ", as in "framework.cpp(179) : Warning: ". A string literal, built at compile
// time.
#pragma once

#define KE_DETAIL_STRINGIZE2(x) #x
#define KE_DETAIL_STRINGIZE(x) KE_DETAIL_STRINGIZE2(x)
#define KE_LOCATION __FILE_NAME__ "(" KE_DETAIL_STRINGIZE(__LINE__) ") : Warning: "
