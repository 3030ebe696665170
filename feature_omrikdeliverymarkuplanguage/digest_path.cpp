#include "feature_omrikdeliverymarkuplanguage/digest_path.h"

#include "platform/win32/codepage.h"

namespace ke::markup {

std::string XPathLiteral(std::string_view text) {
    if (text.find('\'') == std::string_view::npos)
        return "'" + std::string(text) + "'";
    if (text.find('"') == std::string_view::npos)
        return "\"" + std::string(text) + "\"";
    // Both quotes: every run between apostrophes goes in apostrophes, each apostrophe in
    // double quotes. There are at least three arguments, as concat() needs two or more.
    std::string literal = "concat(";
    std::size_t start = 0;
    for (;;) {
        const std::size_t quote = text.find('\'', start);
        literal += "'" + std::string(text.substr(start, quote - start)) + "'";
        if (quote == std::string_view::npos)
            break;
        literal += ",\"'\",";
        start = quote + 1;
    }
    return literal + ")";
}

std::wstring DigestPathFor(std::string_view method) {
    return win32::Utf8ToWide("Digests/Digest[@method=" + XPathLiteral(method) + "]");
}

}  // namespace ke::markup
