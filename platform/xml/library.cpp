#include "platform/xml/library.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <mutex>

namespace ke::xml::detail {
namespace {

// Messages are captured where they matter (parser context, XPath context); anything that still
// arrives at the global handlers is dropped rather than printed.
void DropGeneric(void*, const char*, ...) {}
void DropStructured(void*, xmlError*) {}

}  // namespace

void EnsureLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        // Defaults for the per-thread state of threads that first touch libxml2 later.
        xmlThrDefSetGenericErrorFunc(nullptr, DropGeneric);
        xmlThrDefSetStructuredErrorFunc(nullptr, DropStructured);
    });
    thread_local bool silenced = false;
    if (!silenced) {
        xmlSetGenericErrorFunc(nullptr, DropGeneric);
        xmlSetStructuredErrorFunc(nullptr, DropStructured);
        silenced = true;
    }
}

}  // namespace ke::xml::detail
