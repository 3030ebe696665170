// XPath expressions compiled once per process and shared: the same paths are read again and
// again (every value of a configuration, the same element in every document of a kind), and
// compiling an expression costs more than evaluating it on a small document. A compiled
// expression depends on no document (prefixes are resolved when it is evaluated), and libxml2
// evaluates one compiled expression on several threads at once.
#pragma once

#include <memory>
#include <string>

#include "platform/xml/handles.h"

namespace ke::xml::detail {

using CompiledXPath = std::shared_ptr<xmlXPathCompExpr>;

// The expression compiled as xmlXPathEval compiles it (errors go to context's handler), from
// the cache when it was compiled before; null when it does not compile.
CompiledXPath CompileXPath(const std::string& expression, xmlXPathContext* context);

}  // namespace ke::xml::detail
