/*
 * Copies vectors of values into new one-dimensional SAFEARRAYs and reads such arrays back into
 * vectors. The makers of plain types share MakePlain and the readers share ReadPlain, which takes
 * its length from CountOf; the elements are touched only while a DataAccess holds the data.
 * Strings need an extra step each way, because their elements are BSTRs that belong to the array.
 * The readers do not check the element type themselves, so IsVectorOf has to come first.
 */
#include "feature_configuration/safe_array_values.h"
#include "platform/atl/com_text.h"

#include <new>

namespace ke {
namespace {

// Holds SafeArrayAccessData for a scope.
class DataAccess {
public:
    explicit DataAccess(SAFEARRAY* array) : array_(array) {
        if (FAILED(SafeArrayAccessData(array_, &data_)))
            data_ = nullptr;
    }
    ~DataAccess() {
        // Only an access that succeeded is undone. SafeArrayDestroy refuses an array whose data is
        // still held, so this has to run before the array's owner lets go.
        if (data_)
            SafeArrayUnaccessData(array_);
    }
    // A copy would end the same access twice.
    DataAccess(const DataAccess&) = delete;
    DataAccess& operator=(const DataAccess&) = delete;
    template <class T>
    T* As() const noexcept {
        // Unchecked: T must have the layout of the array's element type, such as LONG for VT_I4.
        return static_cast<T*>(data_);
    }

private:
    SAFEARRAY* array_;
    void* data_ = nullptr;
};

template <class T>
SafeArrayPtr MakePlain(VARTYPE vt, const std::vector<T>& values) {
    SafeArrayPtr array(SafeArrayCreateVector(vt, 0, static_cast<ULONG>(values.size())));
    if (!array)
        throw std::bad_alloc();
    // An empty vector still gives a valid array of no elements; there is no data to reach, so a
    // null pointer cannot be taken for a failure.
    if (!values.empty()) {
        DataAccess access(array.get());
        if (!access.As<T>())
            throw std::bad_alloc();
        std::copy(values.begin(), values.end(), access.As<T>());
    }
    return array;
}

// The number of elements of a vector, nullopt when its bounds cannot be read.
std::optional<std::size_t> CountOf(SAFEARRAY* array) {
    LONG lower = 0, upper = -1;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper)))
        return std::nullopt;
    // An empty vector has its upper bound one below the lower, such as 0 and -1.
    if (upper < lower)
        return 0;
    // Widened before subtracting, since the distance between two LONG bounds can exceed a LONG.
    // Bounds 1 and 3 give 3 - 1 + 1 = 3 elements.
    return static_cast<std::size_t>(static_cast<std::int64_t>(upper) - lower + 1);
}

template <class T>
std::optional<std::vector<T>> ReadPlain(SAFEARRAY* array) {
    const std::optional<std::size_t> count = CountOf(array);
    if (!count)
        return std::nullopt;
    // No elements is a successful read, distinct from nullopt.
    if (*count == 0)
        return std::vector<T>();
    DataAccess access(array);
    if (!access.As<T>())
        return std::nullopt;
    return std::vector<T>(access.As<T>(), access.As<T>() + *count);
}

}  // namespace

SafeArrayPtr MakeByteArray(const std::vector<std::uint8_t>& values) {
    return MakePlain<std::uint8_t>(VT_UI1, values);
}
SafeArrayPtr MakeLongArray(const std::vector<LONG>& values) {
    return MakePlain<LONG>(VT_I4, values);
}
SafeArrayPtr MakeDoubleArray(const std::vector<double>& values) {
    return MakePlain<double>(VT_R8, values);
}
SafeArrayPtr MakeBooleanArray(const std::vector<VARIANT_BOOL>& values) {
    return MakePlain<VARIANT_BOOL>(VT_BOOL, values);
}

SafeArrayPtr MakeStringArray(const std::vector<std::wstring>& values) {
    SafeArrayPtr array(SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(values.size())));
    if (!array)
        throw std::bad_alloc();
    if (values.empty())
        return array;
    // Declared after array, so if AllocBstr throws, the access ends before the array is destroyed.
    // Slots not yet filled are null from creation, which SafeArrayDestroy accepts.
    DataAccess access(array.get());
    BSTR* slots = access.As<BSTR>();
    if (!slots)
        throw std::bad_alloc();
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The array owns what is stored in it, so a failure midway frees the earlier ones.
        slots[i] = atl::AllocBstr(values[i]);
    }
    return array;
}

bool IsVectorOf(SAFEARRAY* array, VARTYPE vt) noexcept {
    if (!array || SafeArrayGetDim(array) != 1)
        return false;
    VARTYPE actual = VT_EMPTY;
    // The type must match exactly: a VT_INT array is not a VT_I4 vector, though both hold 32-bit
    // integers.
    return SUCCEEDED(SafeArrayGetVartype(array, &actual)) && actual == vt;
}

std::optional<std::vector<std::uint8_t>> ReadBytes(SAFEARRAY* array) {
    return ReadPlain<std::uint8_t>(array);
}
std::optional<std::vector<LONG>> ReadLongs(SAFEARRAY* array) {
    return ReadPlain<LONG>(array);
}
std::optional<std::vector<double>> ReadDoubles(SAFEARRAY* array) {
    return ReadPlain<double>(array);
}
std::optional<std::vector<VARIANT_BOOL>> ReadBooleans(SAFEARRAY* array) {
    return ReadPlain<VARIANT_BOOL>(array);
}

std::optional<std::vector<std::wstring>> ReadStrings(SAFEARRAY* array) {
    // Copies only the pointers; the strings stay the array's, so they are copied below and not
    // freed here.
    const std::optional<std::vector<BSTR>> raw = ReadPlain<BSTR>(array);
    if (!raw)
        return std::nullopt;
    std::vector<std::wstring> values;
    values.reserve(raw->size());
    for (BSTR s : *raw)
        values.emplace_back(atl::BstrView(s));
    return values;
}

}  // namespace ke
