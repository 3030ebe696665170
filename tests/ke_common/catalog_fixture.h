// A message catalog of the test's own, written to a fresh folder as "<name>.mc", so that a
// lookup of "<folder>\<name>.dll" opens it as the library's message table.
#pragma once

#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace ke::test {

class CatalogFolder {
public:
    // Writes the catalog and returns the library path the system would open.
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(folder_.path() / (name + ".mc"), std::ios::binary) << text;
        return Library(name);
    }
    std::string Library(const std::string& name) const { return folder_.File(name + ".dll"); }

private:
    TempFolder folder_;
};

}  // namespace ke::test
