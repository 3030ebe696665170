// One-dimensional SAFEARRAYs of the configuration's value types: making them from values and
// reading values out of them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/com/owner.h"

namespace ke::configuration {

using SafeArrayPtr = ke::Owner<SAFEARRAY, SafeArrayDestroy>;

// Vectors with lower bound 0, one element per value in order. Throw std::bad_alloc when the
// array cannot be made.
SafeArrayPtr MakeByteArray(const std::vector<std::uint8_t>& values);
SafeArrayPtr MakeStringArray(const std::vector<std::wstring>& values);
SafeArrayPtr MakeLongArray(const std::vector<LONG>& values);
SafeArrayPtr MakeDoubleArray(const std::vector<double>& values);
SafeArrayPtr MakeBooleanArray(const std::vector<VARIANT_BOOL>& values);

// True for a non-null array of one dimension whose elements are of type vt.
bool IsVectorOf(SAFEARRAY* array, VARTYPE vt) noexcept;

// The elements from the lower to the upper bound; nullopt when the data cannot be reached.
// The array must be a vector of the matching type (IsVectorOf). A null BSTR reads as "".
std::optional<std::vector<std::uint8_t>> ReadBytes(SAFEARRAY* array);
std::optional<std::vector<std::wstring>> ReadStrings(SAFEARRAY* array);
std::optional<std::vector<LONG>> ReadLongs(SAFEARRAY* array);
std::optional<std::vector<double>> ReadDoubles(SAFEARRAY* array);
std::optional<std::vector<VARIANT_BOOL>> ReadBooleans(SAFEARRAY* array);

}  // namespace ke::configuration
