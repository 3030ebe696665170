// A package folder that an attacker who may write into it has arranged: links to files and
// folders outside it, names that climb out, a FIFO, a device and a folder where files are
// expected, beside names that stay inside (plainly, in another letter case, through links that
// stay inside). Every subsystem that opens names from outside runs the same table through its
// own road and states the code each refused row gets.
//
// Every file that a row names, inside or outside, holds the same content, so a check that
// followed a refused row would pass: only the confinement tells the rows apart.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ke::test {

struct HostileRow {
    const char* name;  // relative to the package folder, Windows shape
    bool allowed;      // stays inside and names a regular file
    const char* what;
};

inline const std::vector<HostileRow>& HostileRows() {
    static const std::vector<HostileRow> rows = {
        {"good.bin", true, "a plain file"},
        {"SUB\\GOOD.BIN", true, "a file in another letter case"},
        {"inlink.bin", true, "a link to a file inside"},
        {"indir\\good.bin", true, "a file through a linked folder inside"},
        {"indir\\..\\good.bin", true, "a .. after a linked folder, read by the text"},
        {"outlink.bin", false, "a link to a file outside"},
        {"abslink.bin", false, "a link with an absolute target"},
        {"outdir\\secret.bin", false, "a file through a linked folder outside"},
        {"sub\\climb.bin", false, "a link whose target climbs out"},
        {"..\\outside\\secret.bin", false, "a name that climbs out"},
        {"indir\\..\\..\\outside\\secret.bin", false, "a .. that climbs through a link"},
        {"fifo.bin", false, "a FIFO"},
        {"zero.bin", false, "a link to /dev/zero"},
        {"folder.bin", false, "a folder"},
    };
    return rows;
}

// Builds the rows' entries in `root` (made if missing) and the outside folder "outside" beside
// it.
inline void BuildHostileTree(const std::filesystem::path& root, const std::string& content) {
    namespace fs = std::filesystem;
    const fs::path outside = root.parent_path() / "outside";
    fs::create_directories(root / "sub");
    fs::create_directories(outside);
    fs::create_directories(root / "folder.bin");
    for (const fs::path& file :
         {root / "good.bin", root / "sub" / "good.bin", outside / "secret.bin"}) {
        std::ofstream(file, std::ios::binary) << content;
    }
    fs::create_symlink("sub/good.bin", root / "inlink.bin");
    fs::create_directory_symlink("sub", root / "indir");
    fs::create_symlink("../outside/secret.bin", root / "outlink.bin");
    fs::create_symlink(outside / "secret.bin", root / "abslink.bin");
    fs::create_directory_symlink("../outside", root / "outdir");
    fs::create_symlink("../../outside/secret.bin", root / "sub" / "climb.bin");
    ::mkfifo((root / "fifo.bin").c_str(), 0600);
    fs::create_symlink("/dev/zero", root / "zero.bin");
}

}  // namespace ke::test
