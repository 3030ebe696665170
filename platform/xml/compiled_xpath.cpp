#include "platform/xml/compiled_xpath.h"

#include <mutex>
#include <unordered_map>

namespace ke::xml::detail {
namespace {

struct Cache {
    // Far more distinct paths than a process reads over and over; when full, it starts anew
    // (an expression in use lives on with its users).
    static constexpr std::size_t kKept = 1024;

    std::mutex mutex;
    std::unordered_map<std::string, CompiledXPath> expressions;
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

}  // namespace

CompiledXPath CompileXPath(const std::string& expression, xmlXPathContext* context) {
    Cache& cache = TheCache();
    {
        std::lock_guard lock(cache.mutex);
        if (const auto it = cache.expressions.find(expression); it != cache.expressions.end())
            return it->second;
    }
    xmlXPathCompExpr* compiled = xmlXPathCtxtCompile(context, Xml(expression));
    if (compiled == nullptr)
        return nullptr;
    CompiledXPath shared(compiled, xmlXPathFreeCompExpr);
    std::lock_guard lock(cache.mutex);
    if (cache.expressions.size() >= Cache::kKept)
        cache.expressions.clear();
    return cache.expressions.try_emplace(expression, std::move(shared)).first->second;
}

}  // namespace ke::xml::detail
