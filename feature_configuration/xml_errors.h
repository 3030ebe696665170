// What the document wrapper throws.
//
// A document that does not parse is XmlParseError, which is no HRESULT and no std::exception:
// the loading callers turn it into their parse-failure code with the parser's reason
// (ParseFailure). A parser call that fails is XmlCallError, one of the Zor family: a code whose
// error information is not set yet, so a method with a catch-all code of its own reports that
// code, and any other boundary reports the call's own. The engine's failures become these in
// one place, the wrapper (msxml6_wrapper.cpp).
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "ke_common/errors/exception_mapping.h"
#include "ke_common/errors/exceptions.h"

namespace ke {

// The document did not parse (or could not be read); reason() is the parser's text.
class XmlParseError {
public:
    explicit XmlParseError(std::wstring reason) : reason_(std::move(reason)) {}
    const std::wstring& reason() const noexcept { return reason_; }

private:
    std::wstring reason_;
};

// Runs a load: nullopt when it succeeded, the parser's reason when the document did not parse.
// Every other failure passes on.
template <class Load>
std::optional<std::wstring> ParseFailure(Load&& load) {
    try {
        std::forward<Load>(load)();
        return std::nullopt;
    } catch (const XmlParseError& e) {
        return e.reason();
    }
}

// A parser call failed with hr: a tree change that is refused, a save that fails, a stream that
// cannot be read, or an operation that needs a document element there is none of (E_POINTER).
// what() says which.
class XmlCallError : public Zor::CHrUnhandledException {
public:
    XmlCallError(HRESULT hr, const std::string& what)
        : Zor::CHrUnhandledException(what.c_str(), hr) {}
};

// The engine refused an XPath expression (bad syntax, an undeclared prefix, a result that is not
// a node set); what() is its reason. Distinct from an expression that selects nothing.
class XmlSelectionError : public XmlCallError {
public:
    explicit XmlSelectionError(const std::string& reason) : XmlCallError(E_FAIL, reason) {}
};

// Inside a catch handler: ": " and the engine's reason when the exception being handled is a
// refused selection, else the empty text. The codes a refused selection answers take it as their
// last insert, which their texts place right after the words it explains.
inline std::string RefusedSelectionDetail() {
    const XmlSelectionError* refused = CurrentExceptionAs<XmlSelectionError>();
    return refused ? std::string(": ") + refused->what() : std::string();
}

}  // namespace ke
