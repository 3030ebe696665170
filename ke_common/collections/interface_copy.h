// The item-copy policy of the system's collections: items are counted interface pointers,
// handed out as the interface itself (Item) or as a VT_DISPATCH VARIANT (the enumerator).
#pragma once

#include "platform/atl/copy_policy.h"

namespace ke {

template <class T>
struct CInterfaceCopy : atl::InterfaceCopyPolicy<T>, atl::InterfaceToVariantCopyPolicy<T> {
    using atl::InterfaceCopyPolicy<T>::init;
    using atl::InterfaceCopyPolicy<T>::copy;
    using atl::InterfaceCopyPolicy<T>::destroy;
    using atl::InterfaceToVariantCopyPolicy<T>::init;
    using atl::InterfaceToVariantCopyPolicy<T>::copy;
    using atl::InterfaceToVariantCopyPolicy<T>::destroy;
};

}  // namespace ke

using ke::CInterfaceCopy;
