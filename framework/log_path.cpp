/*
 * Splits a log path at its last separator; "C:\logs\a.log" gives folder "C:\logs\" and file name
 * "a.log".
 */
#include "framework/log_path.h"

namespace ke::framework {

LogPath SplitLogPath(std::string_view path) {
    if (path.empty())
        return {};
    const std::size_t slash = path.find_last_of("\\/");
    if (slash == std::string_view::npos || slash == 0)
        return {".\\", std::string(path)};
    return {std::string(path.substr(0, slash + 1)), std::string(path.substr(slash + 1))};
}

}  // namespace ke::framework
