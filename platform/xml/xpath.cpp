#include "platform/xml/compiled_xpath.h"
#include "platform/xml/document.h"
#include "platform/xml/errors.h"
#include "platform/xml/handles.h"
#include "platform/xml/library.h"
#include "platform/xml/node.h"
#include "platform/win32/codepage.h"

namespace ke::xml {
namespace {

struct XPathReport {
    std::string message;
};

void OnXPathError(void* data, xmlError* error) {
    auto* report = static_cast<XPathReport*>(data);
    if (report->message.empty() && error != nullptr && error->message != nullptr) {
        report->message = error->message;
        while (!report->message.empty() && report->message.back() == '\n')
            report->message.pop_back();
    }
}

// Evaluates expression with n as context and returns the selected nodes in document order. The
// node pointers are copied out before the result is freed: the node set is only a view.
std::vector<xmlNode*> Evaluate(xmlNode* n, detail::XPathContextPool& contexts,
                               const detail::Bindings& ns, std::wstring_view expression) {
    // "." is the context node itself, whatever the document: no evaluation needed.
    if (expression == L".")
        return {n};
    detail::EnsureLibrary();
    const std::string text = win32::WideToUtf8(expression);
    if (text.find('\0') != std::string::npos)
        throw SelectionError("the XPath expression holds a NUL character");

    detail::PooledContext pooled = contexts.Take(n->doc, ns);
    xmlXPathContext* context = pooled.context.get();
    XPathReport report;
    context->error = OnXPathError;
    context->userData = &report;
    context->node = n;

    const detail::CompiledXPath compiled = detail::CompileXPath(text, context);
    detail::XPathObjectPtr result(compiled ? xmlXPathCompiledEval(compiled.get(), context)
                                           : nullptr);
    if (result == nullptr) {
        throw SelectionError("invalid XPath expression '" + text + "'" +
                             (report.message.empty() ? std::string() : ": " + report.message));
    }
    if (result->type != XPATH_NODESET)
        throw SelectionError("the XPath expression '" + text + "' does not select nodes");

    // Only a context whose evaluation succeeded is used again.
    contexts.Give(std::move(pooled));

    std::vector<xmlNode*> nodes;
    xmlNodeSet* set = result->nodesetval;
    if (set == nullptr || set->nodeNr == 0)
        return nodes;
    xmlXPathNodeSetSort(set);
    nodes.reserve(static_cast<std::size_t>(set->nodeNr));
    for (int i = 0; i < set->nodeNr; ++i) {
        // Namespace nodes are copies owned by the result, not nodes of the tree.
        if (set->nodeTab[i]->type == XML_NAMESPACE_DECL)
            throw SelectionError("the XPath expression '" + text + "' selects namespace nodes");
        nodes.push_back(set->nodeTab[i]);
    }
    return nodes;
}

}  // namespace

Node Node::SelectSingleNode(std::wstring_view xpath) const {
    xmlNode* n = Checked();
    Document& doc = Document::Of(n);
    const auto nodes = Evaluate(n, doc.contexts_, doc.namespaces_, xpath);
    return nodes.empty() ? Node() : Wrap(nodes.front());
}

std::vector<Node> Node::SelectNodes(std::wstring_view xpath) const {
    xmlNode* n = Checked();
    Document& doc = Document::Of(n);
    const auto nodes = Evaluate(n, doc.contexts_, doc.namespaces_, xpath);
    std::vector<Node> out;
    out.reserve(nodes.size());
    for (xmlNode* p : nodes)
        out.push_back(Wrap(p));
    return out;
}

}  // namespace ke::xml
