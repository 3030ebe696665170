// Owners of C library handles: a unique_ptr whose deleter calls the library's own release
// function, so each handle type is declared once with the function that frees it:
//
//   using DocPtr = ke::Owner<xmlDoc, xmlFreeDoc>;
#pragma once

#include <memory>

namespace ke {

template <auto Release>
struct ReleaseWith {
    template <class T>
    void operator()(T* handle) const noexcept {
        Release(handle);
    }
};

template <class T, auto Release>
using Owner = std::unique_ptr<T, ReleaseWith<Release>>;

}  // namespace ke
