// The private identities of the data package objects that clients hand back to data package
// access (see ke_common/objects/own_identity.h).
#pragma once

#include "ke_common/objects/own_identity.h"
#include "platform/com/guid.h"

namespace ke::datapackage {

KE_DEFINE_GUID(kDataPackageIdentity, "0c5d1a53-892f-48de-9a12-011247cd6367");
KE_DEFINE_GUID(kVariantConfigurationIdentity, "3967fbab-8c4b-4c37-b3d0-c8d198214bd4");

}  // namespace ke::datapackage
