// What the document wrapper throws. Neither derives from std::exception: callers catch exactly
// these types and map them to their own codes, and a method boundary sees them only in its
// catch-all, as it sees any failure of a parser call.
#pragma once

#include <string>

#include "platform/com/hresult.h"

namespace ke {

// The document did not parse (or could not be read); reason() is the parser's text.
class XmlParseError {
public:
    explicit XmlParseError(std::wstring reason) : reason_(std::move(reason)) {}
    const std::wstring& reason() const noexcept { return reason_; }

private:
    std::wstring reason_;
};

// A parser call failed with hr: a selection that cannot be evaluated, a tree change that is
// refused, a save that fails, or an operation that needs a document element there is none of
// (E_POINTER). what() says which, for diagnostics.
class XmlCallError {
public:
    XmlCallError(HRESULT hr, std::string what) : hr_(hr), what_(std::move(what)) {}
    HRESULT hr() const noexcept { return hr_; }
    const std::string& what() const noexcept { return what_; }

private:
    HRESULT hr_;
    std::string what_;
};

}  // namespace ke
