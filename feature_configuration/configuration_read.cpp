// The reading calls of a configuration: text and typed values by XPath, arrays of them, nodes.
#include <string>
#include <type_traits>

#include "feature_configuration/configuration.h"
#include "feature_configuration/configuration_hresults.h"
#include "feature_configuration/configuration_nodes.h"
#include "feature_configuration/safe_array_values.h"
#include "feature_configuration/value_text.h"
#include "ke_common/errors/method_boundary.h"
#include "ke_common/objects/new_object.h"
#include "ke_common/errors/throw.h"
#include "platform/atl/com_bstr.h"
#include "platform/atl/com_text.h"
#include "platform/win32/codepage.h"

namespace ke::configuration {
namespace {

// The array that make builds from every text parsed by parse; null when one text does not parse.
template <class Parse, class Make>
SafeArrayPtr ParseAll(const std::vector<std::wstring>& texts, Parse parse, Make make) {
    // The element type is taken from the optional that parse returns, so parser and maker must
    // agree on it: a parser returning optional of LONG gives a vector of LONG for make.
    std::vector<typename std::invoke_result_t<Parse, std::wstring_view>::value_type> values;
    values.reserve(texts.size());
    for (const std::wstring& text : texts) {
        // All or nothing: if the second of three texts does not parse, the third is not tried, the
        // first is dropped, and GetArray reports a failed conversion for the whole array.
        const auto value = parse(text);
        if (!value)
            return nullptr;
        values.push_back(*value);
    }
    return make(values);
}

}  // namespace

// show is a callable and not a finished text, so a value is converted only when the line is
// written. It may capture the caller's locals by reference, as it runs before this method returns.
template <class Show>
void CConfiguration::LogResult(const char* method, BSTR path, Show show) {
    // Most configurations run without a writer: the line is not even built then.
    if (!GetLogWrapperObject().IsAttached())
        return;
    GetLogWrapper()->Log(3, CLogEntry::FromText(method)
                                .Append(" Path<")
                                .AppendWide(path)
                                .Append("> Result<")
                                .Append(show())
                                .Append(">"));
}

STDMETHODIMP CConfiguration::GetString(BSTR path, BSTR* value) try {
    if (!value)
        return MakeHr(E_POINTER);
    // Declared outside the locked block: the text is copied from the shared tree under the lock,
    // while the allocation and the logging run after it is released and do not hold up other
    // callers.
    std::wstring text;
    {
        auto lock = LockRecord();
        // record_ is tested before FindNode is called. A configuration without a document
        // therefore answers KE_E_CONFIG_NOT_FOUND here, while GetArray and HandOutNodes answer
        // KE_E_CONFIG_NO_DOCUMENT.
        const xml::Node node = record_ ? FindNode(atl::BstrView(path)) : xml::Node();
        if (!node)
            return Error(KE_E_CONFIG_NOT_FOUND, atl::BstrView(path));
        text = node.Text();
    }
    *value = atl::AllocBstr(text);
    LogResult("CConfiguration::GetString", path, [&] { return win32::WideToUtf8(text); });
    return S_OK;
}
KE_CATCH_RETURN_AS(KE_E_CONFIG_NOT_FOUND, atl::BstrView(path))

HRESULT CConfiguration::ReadText(BSTR path, std::wstring& text) {
    CComBSTR value;
    // Reading through GetString brings its lock and its log line along. With a writer attached, a
    // successful GetLong thus logs twice: the raw text under GetString, then the parsed number
    // under GetLong.
    const HRESULT hr = static_cast<IKeConfiguration*>(this)->GetString(path, &value.m_str);
    if (FAILED(hr))
        return Error(KE_E_CONFIG_NOT_FOUND, atl::BstrView(path));
    text.assign(atl::BstrView(value.m_str));
    return S_OK;
}

// The common path of GetLong, GetDouble and GetBoolean: read the text, parse it, store it, log it.
// The caller's variable is written only after a successful parse and keeps its old content on
// failure. A missing node and a text that does not parse give different codes, so a caller can
// tell absent from malformed.
template <class Value, class Parse, class Show>
HRESULT CConfiguration::GetValue(BSTR path, Value* value, Parse parse, const char* typeName,
                                 const char* method, Show show) {
    if (!value)
        return MakeHr(E_POINTER);
    std::wstring text;
    if (const HRESULT hr = ReadText(path, text); FAILED(hr))
        return hr;
    const std::optional<Value> parsed = parse(text);
    if (!parsed)
        return Error(KE_E_CONFIG_CONVERSION_FAILED, atl::BstrView(path), typeName);
    *value = *parsed;
    LogResult(method, path, [&] { return show(*parsed); });
    return S_OK;
}

STDMETHODIMP CConfiguration::GetLong(BSTR path, LONG* value) try {
    return GetValue(path, value, value_text::ParseLong, "Long", "CConfiguration::GetLong",
                    [](LONG number) { return std::to_string(number); });
}
KE_CATCH_RETURN()

STDMETHODIMP CConfiguration::GetDouble(BSTR path, double* value) try {
    return GetValue(path, value, value_text::ParseDouble, "Double", "CConfiguration::GetDouble",
                    value_text::FormatDoubleForLog);
}
KE_CATCH_RETURN()

STDMETHODIMP CConfiguration::GetBoolean(BSTR path, VARIANT_BOOL* value) try {
    // The flag is logged as its number: VARIANT_TRUE shows as -1 and VARIANT_FALSE as 0.
    return GetValue(path, value, value_text::ParseBoolean, "Boolean", "CConfiguration::GetBoolean",
                    [](VARIANT_BOOL flag) { return std::to_string(static_cast<SHORT>(flag)); });
}
KE_CATCH_RETURN()

// A byte array that cannot be made reads as a value that cannot be read.
STDMETHODIMP CConfiguration::GetBytes(BSTR path, SAFEARRAY** value) try {
    // Does not go through GetValue, since the result is an array that the caller comes to own. It
    // is cleared first, so a failed call leaves null and nothing to free, and the only log line is
    // the one from GetString.
    if (!value)
        return MakeHr(E_POINTER);
    *value = nullptr;
    std::wstring text;
    if (const HRESULT hr = ReadText(path, text); FAILED(hr))
        return hr;
    const std::optional<std::vector<std::uint8_t>> bytes = value_text::ParseBytes(text);
    if (!bytes)
        return Error(KE_E_CONFIG_CONVERSION_FAILED, atl::BstrView(path), "Bytes");
    *value = MakeByteArray(*bytes).release();
    return S_OK;
}
KE_CATCH_RETURN_AS(KE_E_CONFIG_NOT_FOUND, atl::BstrView(path))

std::wstring CConfiguration::ArrayExpression(BSTR path, BSTR item) {
    // Path "Servers" with item "Name" gives "Servers/Name". An empty path gives just "Name",
    // relative to the view's own node; joining it with the slash would give "/Name", which XPath
    // starts from the document root.
    if (atl::BstrView(path).empty())
        return std::wstring(atl::BstrView(item));
    return std::wstring(atl::BstrView(path)) + L"/" + std::wstring(atl::BstrView(item));
}

HRESULT CConfiguration::GetArray(BSTR path, BSTR item, SAFEARRAY** values, ArrayType type) try {
    if (!values)
        return MakeHr(E_POINTER);
    *values = nullptr;
    std::vector<std::wstring> texts;
    {
        auto lock = LockRecord();
        if (!record_)
            return Error(KE_E_CONFIG_NO_DOCUMENT);
        // An empty item would leave an expression ending in a slash, which is not valid XPath, so
        // it is refused before anything is selected.
        if (atl::BstrView(item).empty())
            return Error(KE_E_CONFIG_INVALID_ARGUMENT, "The item parameter was invalid");
        // No match is an error and not an empty array, so a successful call returns at least one
        // element.
        const std::vector<xml::Node> nodes = FindNodes(ArrayExpression(path, item));
        if (nodes.empty())
            return Error(KE_E_CONFIG_NOT_FOUND, atl::BstrView(path));
        texts.reserve(nodes.size());
        // The texts are copied while the lock is held, because the nodes belong to a tree that
        // other configurations may change as soon as it is released.
        for (const xml::Node& node : nodes)
            texts.push_back(node.Text());
    }

    // Converted after the lock is released.
    SafeArrayPtr array;
    // Strings are passed on unparsed. The other three use the same parsers as the single value
    // getters, so a text that GetLong accepts is also accepted as an element of a Long array.
    switch (type) {
        case ArrayType::String:
            array = MakeStringArray(texts);
            break;
        case ArrayType::Long:
            array = ParseAll(texts, value_text::ParseLong, MakeLongArray);
            break;
        case ArrayType::Double:
            array = ParseAll(texts, value_text::ParseDouble, MakeDoubleArray);
            break;
        case ArrayType::Boolean:
            array = ParseAll(texts, value_text::ParseBoolean, MakeBooleanArray);
            break;
    }
    // Null stands both for a text that did not parse and for an array that could not be built; the
    // two report the same code.
    if (!array)
        return Error(KE_E_CONFIG_CONVERSION_FAILED, ArrayExpression(path, item), "Array");
    *values = array.release();
    return S_OK;
}
KE_CATCH_RETURN_AS(KE_E_CONFIG_CONVERSION_FAILED, ArrayExpression(path, item), "Array",
                   RefusedSelectionDetail())

STDMETHODIMP CConfiguration::GetStringArray(BSTR path, BSTR item, SAFEARRAY** values) {
    return GetArray(path, item, values, ArrayType::String);
}
STDMETHODIMP CConfiguration::GetLongArray(BSTR path, BSTR item, SAFEARRAY** values) {
    return GetArray(path, item, values, ArrayType::Long);
}
STDMETHODIMP CConfiguration::GetDoubleArray(BSTR path, BSTR item, SAFEARRAY** values) {
    return GetArray(path, item, values, ArrayType::Double);
}
STDMETHODIMP CConfiguration::GetBooleanArray(BSTR path, BSTR item, SAFEARRAY** values) {
    return GetArray(path, item, values, ArrayType::Boolean);
}

// The shared frame of GetNodes and GetNode: it checks, selects, and lets handOut wrap the nodes.
// handOut must return a smart pointer, whose reference Detach passes to the caller. It runs with
// the record's lock still held, so the nodes cannot change between being found and being wrapped.
template <class Out, class HandOut>
HRESULT CConfiguration::HandOutNodes(BSTR path, Out** out, bool every, HandOut handOut) {
    if (!out)
        return MakeHr(E_POINTER);
    *out = nullptr;
    auto lock = LockRecord();
    if (!record_)
        return Error(KE_E_CONFIG_NO_DOCUMENT);
    if (atl::BstrView(path).empty())
        return Error(KE_E_CONFIG_INVALID_ARGUMENT, "The path parameter was invalid");
    std::vector<xml::Node> found;
    // For a single node only the first match is looked up, which spares GetNode from collecting
    // all the others.
    if (every)
        found = FindNodes(atl::BstrView(path));
    else if (xml::Node first = FindNode(atl::BstrView(path)))
        found.push_back(std::move(first));
    // handOut is therefore never called with an empty vector, which GetNode relies on when it
    // takes the front element.
    if (found.empty())
        return Error(KE_E_CONFIG_NOT_FOUND, atl::BstrView(path));
    *out = handOut(found).Detach();
    return S_OK;
}

STDMETHODIMP CConfiguration::GetNodes(BSTR path, IKeConfigurationNodes** nodes) try {
    return HandOutNodes(path, nodes, true, [&](const std::vector<xml::Node>& found) {
        CComPtr<CConfigurationNodes> list =
            NewChild<CConfigurationNodes, IKeConfigurationNodes>(GetSubsystemAccess());
        // A failure at any node throws out of the whole call: the partly filled list is released
        // by its smart pointer, and the caller's pointer, cleared earlier, stays null.
        for (const xml::Node& node : found)
            KE_THROW_IF_FAILED(list->Add(CreateSubConfiguration(node)));
        return CComPtr<IKeConfigurationNodes>(list);
    });
}
KE_CATCH_RETURN_AS(KE_E_CONFIG_UNEXPECTED, "An unexpected error occured during GetNodes()",
                   RefusedSelectionDetail())

STDMETHODIMP CConfiguration::GetNode(BSTR path, IKeConfiguration** node) try {
    return HandOutNodes(path, node, false, [&](const std::vector<xml::Node>& found) {
        return CreateSubConfiguration(found.front());
    });
}
KE_CATCH_RETURN_AS(KE_E_CONFIG_UNEXPECTED, "An unexpected error occured during GetNode()",
                   RefusedSelectionDetail())

STDMETHODIMP CConfiguration::GetNodeName(BSTR* name) try {
    if (!name)
        return MakeHr(E_POINTER);
    *name = nullptr;
    // A configuration that was never given a document is an unexpected state.
    KE_THROW_UNHANDLED_IF_FALSE(record_ != nullptr, KE_E_UNKNOWN_EXCEPTION);
    // Held although only a name is read, the selection walks the shared tree; against the
    // threads of this process only, since nothing of the file is read.
    auto lock = record_->LockWithinProcess();
    // In XPath "." selects the context node, so the name returned is that of the node this
    // configuration stands on.
    const xml::Node node = FindNode(L".");
    if (!node)
        return MakeHr(E_FAIL);
    *name = atl::AllocBstr(node.Name());
    return S_OK;
}
KE_CATCH_RETURN()

}  // namespace ke::configuration
