// A base of every feature class that only knows its owner object; it offers no operation.
#pragma once

namespace ke {

template <class T>
class CVariantArray {
protected:
    CVariantArray() = default;
    ~CVariantArray() = default;
    // The object of class T that contains this base.
    T* Owner() noexcept { return static_cast<T*>(this); }
};

}  // namespace ke

using ke::CVariantArray;
