// The typical request of data package access as the sample host makes it: the client sets the
// search path, data package access selects the package for the product that the host's
// product-information double reports and tells the host's sink; the host prints the variant,
// its version, a configuration value and the file storages the variant names; then the host
// reports a product change and prints the new selection.
#pragma once

#include <string>

#include "host/product_information_feature.h"
#include "typelib/framework.h"

namespace ke::host {

// packagesFolder: the search-path folder in the system's shape. Throws std::runtime_error
// when a call that the request needs fails.
void ShowDataPackageSelection(IKeFramework* framework, CProductInformationFeature& product,
                              const std::string& packagesFolder);

}  // namespace ke::host
