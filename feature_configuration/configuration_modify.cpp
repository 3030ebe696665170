// The changing calls of a configuration. Each one saves the whole document when it succeeds;
// a save that fails leaves the change in memory and reports the call as failed.
#include <string>

#include "feature_configuration/bstr_view.h"
#include "feature_configuration/configuration.h"
#include "feature_configuration/configuration_hresults.h"
#include "feature_configuration/element_name.h"
#include "feature_configuration/safe_array_values.h"
#include "feature_configuration/value_text.h"
#include "ke_common/method_boundary.h"
#include "platform/atl/com_bstr.h"
#include "platform/win32/strings.h"

namespace ke {
namespace {

constexpr const char* kCheckInput = "Check input parameters";

// The texts of the values read from array, made by format; nullopt when read finds none.
template <class Read, class Format>
std::optional<std::vector<std::wstring>> FormatAll(SAFEARRAY* array, Read read, Format format) {
    const auto values = read(array);
    if (!values)
        return std::nullopt;
    std::vector<std::wstring> texts;
    texts.reserve(values->size());
    for (const auto& value : *values)
        texts.push_back(format(value));
    return texts;
}

}  // namespace

HRESULT CConfiguration::CheckChangeable() {
    if (IsMerged())
        return Error(KE_E_CONFIG_MERGED);
    if (!record_)
        return Error(KE_E_CONFIG_NO_DOCUMENT);
    return S_OK;
}

HRESULT CConfiguration::WriteText(BSTR path, const std::wstring& text) {
    CComBSTR value(text.c_str());
    return static_cast<IKeConfigurationModify*>(this)->SetString(path, value.m_str);
}

STDMETHODIMP CConfiguration::SetString(BSTR path, BSTR value) {
    try {
        auto lock = LockRecord();
        if (const HRESULT hr = CheckChangeable(); FAILED(hr))
            return hr;
        if (View(path).empty())
            return Error(KE_E_CONFIG_INVALID_ARGUMENT, "The path parameter was invalid");
        if (View(value).empty())
            return Error(KE_E_CONFIG_INVALID_ARGUMENT, "The string parameter was invalid");
        xml::Node node = TryFindNode(View(path));
        if (!node)
            return Error(LogMode::kText, KE_E_CONFIG_NOT_FOUND, View(path));
        try {
            node.SetText(View(value));
            Save();
            return S_OK;
        } catch (...) {
            return Error(KE_E_CONFIG_WRITE_FAILED, "string", View(value), View(path));
        }
    }
    KE_CATCH_RETURN()
}

STDMETHODIMP CConfiguration::SetLong(BSTR path, LONG value) try {
    return WriteText(path, value_text::FormatLong(value));
}
KE_CATCH_RETURN()

STDMETHODIMP CConfiguration::SetDouble(BSTR path, double value) try {
    return WriteText(path, value_text::FormatDouble(value));
}
KE_CATCH_RETURN()

STDMETHODIMP CConfiguration::SetBoolean(BSTR path, VARIANT_BOOL value) try {
    return WriteText(path, value_text::FormatBoolean(value));
}
KE_CATCH_RETURN()

STDMETHODIMP CConfiguration::SetBytes(BSTR path, SAFEARRAY* value) try {
    if (!record_)
        return Error(KE_E_CONFIG_NO_DOCUMENT);
    // Only a vector of bytes is read as one; anything else would be read with the wrong
    // element size.
    if (!IsVectorOf(value, VT_UI1))
        return Error(KE_E_CONFIG_INVALID_ARGUMENT, "The input safearray parameter was invalid");
    const std::optional<std::vector<std::uint8_t>> bytes = ReadBytes(value);
    if (!bytes)
        return Error(KE_E_CONFIG_INVALID_ARGUMENT, "The input safearray parameter was invalid");
    return WriteText(path, value_text::FormatBytes(bytes->data(), bytes->size()));
}
KE_CATCH_RETURN()

HRESULT CConfiguration::SetArray(BSTR path, BSTR item, SAFEARRAY* values, ArrayType type) try {
    static constexpr VARTYPE kElementTypes[] = {VT_BSTR, VT_I4, VT_R8, VT_BOOL};
    auto lock = LockRecord();
    if (const HRESULT hr = CheckChangeable(); FAILED(hr))
        return hr;
    if (!IsAcceptableNewName(View(item)) ||
        !IsVectorOf(values, kElementTypes[static_cast<int>(type)]))
        return Error(KE_E_CONFIG_INVALID_ARGUMENT, kCheckInput);

    // The texts first, so that an array that cannot be read changes nothing.
    std::optional<std::vector<std::wstring>> texts;
    switch (type) {
        case ArrayType::String:
            texts = ReadStrings(values);
            break;
        case ArrayType::Long:
            texts = FormatAll(values, ReadLongs, value_text::FormatLong);
            break;
        case ArrayType::Double:
            texts = FormatAll(values, ReadDoubles, value_text::FormatDouble);
            break;
        case ArrayType::Boolean:
            texts = FormatAll(values, ReadBooleans, value_text::FormatBoolean);
            break;
    }
    if (!texts)
        return Error(KE_E_CONFIG_INVALID_ARGUMENT, kCheckInput);

    xml::Node parent = TryFindNode(View(path));
    if (!parent)
        return Error(LogMode::kText, KE_E_CONFIG_NOT_FOUND, View(path));
    try {
        // The new elements are made before the old ones go, so that a name the DOM refuses
        // leaves the list as it was.
        const xml::DocumentPtr document = parent.OwnerDocument();
        std::vector<xml::Node> created;
        created.reserve(texts->size());
        for (const std::wstring& text : *texts) {
            xml::Node element = document->CreateElement(View(item));
            element.SetText(text);
            created.push_back(std::move(element));
        }
        for (const xml::Node& child : parent.Children())
            if (win32::EqualsNoCase(child.Name(), View(item)))
                parent.RemoveChild(child);
        for (const xml::Node& element : created)
            parent.AppendChild(element);
        Save();
        return S_OK;
    } catch (...) {
        return Error(KE_E_CONFIG_WRITE_FAILED, "array", View(item), View(path));
    }
}
KE_CATCH_RETURN()

STDMETHODIMP CConfiguration::SetStringArray(BSTR path, BSTR item, SAFEARRAY* values) {
    return SetArray(path, item, values, ArrayType::String);
}
STDMETHODIMP CConfiguration::SetLongArray(BSTR path, BSTR item, SAFEARRAY* values) {
    return SetArray(path, item, values, ArrayType::Long);
}
STDMETHODIMP CConfiguration::SetDoubleArray(BSTR path, BSTR item, SAFEARRAY* values) {
    return SetArray(path, item, values, ArrayType::Double);
}
STDMETHODIMP CConfiguration::SetBooleanArray(BSTR path, BSTR item, SAFEARRAY* values) {
    return SetArray(path, item, values, ArrayType::Boolean);
}

STDMETHODIMP CConfiguration::SetAttribute(BSTR path, BSTR name, BSTR value) try {
    auto lock = LockRecord();
    if (const HRESULT hr = CheckChangeable(); FAILED(hr))
        return hr;
    if (!IsAcceptableNewName(View(name)) || !value)
        return Error(KE_E_CONFIG_INVALID_ARGUMENT, kCheckInput);
    xml::Node node = TryFindNode(View(path));
    if (!node)
        return Error(LogMode::kText, KE_E_CONFIG_NOT_FOUND, View(path));
    try {
        if (node.Type() != xml::NodeType::Element)
            throw XmlCallError(E_NOINTERFACE, "no element");
        node.SetAttribute(View(name), View(value));
        Save();
        return S_OK;
    } catch (...) {
        return Error(KE_E_CONFIG_WRITE_FAILED, "attribute", View(name), View(path));
    }
}
KE_CATCH_RETURN()

STDMETHODIMP CConfiguration::AddNode(BSTR path, BSTR name, IKeConfiguration** node) try {
    if (!node)
        return E_POINTER;
    *node = nullptr;
    auto lock = LockRecord();
    if (const HRESULT hr = CheckChangeable(); FAILED(hr))
        return hr;
    if (!IsAcceptableNewName(View(name)))
        return Error(KE_E_CONFIG_INVALID_ARGUMENT, kCheckInput);
    try {
        const xml::Node parent = FindNode(View(path));
        if (!parent)
            throw XmlCallError(E_FAIL, "no parent");
        const xml::Node element = record_->GetDocument()->AppendNewElement(parent, View(name));
        CComPtr<IKeConfiguration> sub = CreateSubConfiguration(element);
        if (!sub)
            throw XmlCallError(E_FAIL, "no sub-configuration");
        Save();
        *node = sub.Detach();
        return S_OK;
    } catch (...) {
        return Error(KE_E_CONFIG_WRITE_FAILED, "node", View(name), View(path));
    }
}
KE_CATCH_RETURN()

STDMETHODIMP CConfiguration::RemoveNode(BSTR path) try {
    auto lock = LockRecord();
    if (const HRESULT hr = CheckChangeable(); FAILED(hr))
        return hr;
    // An empty path would name the view's own node, and the document element can never go:
    // a document without one is never saved, and a file holding none never loads again.
    if (View(path).empty())
        return Error(KE_E_CONFIG_INVALID_ARGUMENT, "The path parameter was invalid");
    try {
        const xml::Node node = FindNode(View(path));
        if (!node)
            throw XmlCallError(E_FAIL, "no node");
        if (node == record_->GetDocument()->GetRootNode())
            return Error(KE_E_CONFIG_INVALID_ARGUMENT, "The path parameter was invalid");
        xml::Node parent = node.Parent();
        if (!parent)
            throw XmlCallError(E_FAIL, "no parent");
        parent.RemoveChild(node);
        Save();
        return S_OK;
    } catch (...) {
        return Error(LogMode::kText, KE_E_CONFIG_NOT_FOUND, View(path));
    }
}
KE_CATCH_RETURN()

}  // namespace ke
