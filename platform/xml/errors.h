// Failures of the XML engine. Each is its own type so that callers map them to their own codes:
// a document that does not parse, a selection that fails, and a tree change that is refused.
// File failures while saving are std::system_error.
#pragma once

#include <stdexcept>
#include <string>

namespace ke::xml {

// The document does not parse (or is refused, as a document with a DOCTYPE is). reason() is the
// parser's text for the first error; line and column are 1-based, 0 when unknown.
class ParseError : public std::runtime_error {
public:
    ParseError(std::wstring reason, int line, int column);
    const std::wstring& reason() const noexcept { return reason_; }
    int line() const noexcept { return line_; }
    int column() const noexcept { return column_; }

private:
    std::wstring reason_;
    int line_;
    int column_;
};

// An XPath expression that cannot be evaluated: a syntax error, an undeclared prefix, a result that
// is not a set of nodes, or one that holds namespace nodes. Distinct from selecting nothing.
class SelectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A change of the tree that the DOM refuses: an invalid name or text, a child that a node cannot
// take, a node that is not a child of the given parent.
class DomError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace ke::xml
