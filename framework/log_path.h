// How the diagnostic log splits the path of its log file into the folder and the file name
// that the outside library opens.
#pragma once

#include <string>
#include <string_view>

namespace ke::framework {

struct LogPath {
    std::string folder;  // ends in a separator unless empty
    std::string fileName;
};

// Splits at the last separator ("\" or "/", which both separate in the system's paths) whose
// position is greater than 0: the folder is the text up to and including it, the file name
// the rest. Without such a separator the folder is ".\" and the file name the whole path; an
// empty path gives an empty folder and file name.
LogPath SplitLogPath(std::string_view path);

}  // namespace ke::framework
