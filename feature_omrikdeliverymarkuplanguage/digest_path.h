// The XPath that finds a file element's stored digest of one method.
#pragma once

#include <string>
#include <string_view>

namespace ke::markup {

// An XPath 1.0 literal whose value is exactly `text`, whatever quotes it holds: a quoted text
// when one kind of quote is absent, otherwise a concat() of quoted pieces and "'" pieces.
std::string XPathLiteral(std::string_view text);

// "Digests/Digest[@method=<literal>]": the Digest elements whose method attribute equals the
// name as a value (letter case included); the first of them holds the stored text.
std::wstring DigestPathFor(std::string_view method);

}  // namespace ke::markup
