#include "platform/xml/xpath_contexts.h"

#include <new>

#include "platform/xml/errors.h"

namespace ke::xml::detail {
namespace {

void Bind(xmlXPathContext* context, const Bindings& ns) {
    for (const auto& [prefix, uri] : ns) {
        if (xmlXPathRegisterNs(context, Xml(prefix), Xml(uri)) != 0)
            throw SelectionError("cannot bind the prefix " + prefix);
    }
}

}  // namespace

PooledContext XPathContextPool::Take(xmlDoc* doc, const Bindings& ns) {
    PooledContext entry;
    {
        std::lock_guard lock(mutex_);
        if (!free_.empty()) {
            entry = std::move(free_.back());
            free_.pop_back();
        } else if (free_.capacity() == 0) {
            // Room for the contexts to be kept, made at the first selection: most documents are
            // never selected from, so their construction allocates nothing for it.
            free_.reserve(kKept);
        }
    }
    if (entry.context == nullptr) {
        entry.context.reset(xmlXPathNewContext(doc));
        if (entry.context == nullptr)
            throw std::bad_alloc();
        Bind(entry.context.get(), ns);
        entry.ns = ns;
    } else if (entry.ns != ns) {
        // The selection prefixes changed since this context was made.
        xmlXPathRegisteredNsCleanup(entry.context.get());
        entry.ns.clear();
        Bind(entry.context.get(), ns);
        entry.ns = ns;
    }
    // What an evaluation may leave behind is set afresh, as a new context has it.
    xmlXPathContext* context = entry.context.get();
    context->doc = doc;
    context->node = nullptr;
    context->contextSize = -1;
    context->proximityPosition = -1;
    context->depth = 0;
    context->error = nullptr;
    context->userData = nullptr;
    return entry;
}

void XPathContextPool::Give(PooledContext pooled) noexcept {
    if (pooled.context == nullptr)
        return;
    pooled.context->error = nullptr;
    pooled.context->userData = nullptr;
    std::lock_guard lock(mutex_);
    // The room was reserved by the first Take: keeping a context never allocates.
    if (free_.size() < kKept)
        free_.push_back(std::move(pooled));
}

}  // namespace ke::xml::detail
