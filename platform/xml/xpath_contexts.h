// XPath contexts of one document, kept between evaluations: building one registers every XPath
// function and the selection prefixes again, which costs more than a short selection itself.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/xml/handles.h"

namespace ke::xml::detail {

using Bindings = std::vector<std::pair<std::string, std::string>>;  // prefix, URI (UTF-8)

// A context with the prefixes it binds.
struct PooledContext {
    XPathContextPtr context;
    Bindings ns;
};

class XPathContextPool {
public:
    XPathContextPool() = default;
    XPathContextPool(const XPathContextPool&) = delete;
    XPathContextPool& operator=(const XPathContextPool&) = delete;

    // A context of doc that binds exactly ns. Throws std::bad_alloc, or SelectionError for a
    // prefix libxml2 refuses.
    PooledContext Take(xmlDoc* doc, const Bindings& ns);
    // Returns a context after an evaluation that succeeded; one whose evaluation failed is
    // simply dropped, so no state of a broken evaluation reaches the next one.
    void Give(PooledContext pooled) noexcept;

private:
    // Enough for a few threads selecting at once; more are built and freed per call.
    static constexpr std::size_t kKept = 4;

    std::mutex mutex_;
    std::vector<PooledContext> free_;
};

}  // namespace ke::xml::detail
