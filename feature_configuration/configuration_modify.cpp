// The changing calls of a configuration. Each one saves the whole document when it succeeds;
// a save that fails leaves the change in memory and reports the call as failed.
#include <string>

#include "feature_configuration/configuration.h"
#include "feature_configuration/configuration_hresults.h"
#include "feature_configuration/element_name.h"
#include "feature_configuration/safe_array_values.h"
#include "feature_configuration/value_text.h"
#include "ke_common/errors/method_boundary.h"
#include "ke_common/errors/throw.h"
#include "platform/atl/com_bstr.h"
#include "platform/atl/com_text.h"
#include "platform/win32/strings.h"

namespace ke::configuration {
namespace {

// The text for refused arguments in SetArray, SetAttribute and AddNode; SetString, SetBytes and
// RemoveNode name the faulty parameter instead.
constexpr const char* kCheckInput = "Check input parameters";

// The texts of the values read from array, made by format; nullopt when read finds none.
template <class Read, class Format>
std::optional<std::vector<std::wstring>> FormatAll(SAFEARRAY* array, Read read, Format format) {
    // An array that is read but holds nothing comes back as an empty vector, not as nullopt, so
    // SetArray takes it as a list without elements and not as a failure.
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

// Called under the record's lock before the path is looked up. The merge is tested first, so a
// merged configuration reports KE_E_CONFIG_MERGED whether or not it has a record. After S_OK
// record_ is not null, which AddNode and RemoveNode rely on when they dereference it.
HRESULT CConfiguration::CheckChangeable() {
    if (IsMerged())
        return Error(KE_E_CONFIG_MERGED);
    if (!record_)
        return Error(KE_E_CONFIG_NO_DOCUMENT);
    return S_OK;
}

// SetLong, SetDouble, SetBoolean and SetBytes end here once their value is text. SetString does
// the rest: it takes the lock, makes the checks, writes and saves. That is why the typed setters
// take no lock, and why an empty text would be refused as an invalid argument.
HRESULT CConfiguration::WriteText(BSTR path, const std::wstring& text) {
    CComBSTR value(text.c_str());
    return static_cast<IKeConfigurationModify*>(this)->SetString(path, value.m_str);
}

STDMETHODIMP CConfiguration::SetString(BSTR path, BSTR value) try {
    // Held until the call returns, so the check, the lookup, the change and the save all happen
    // under one lock. Taking it later would let another thread alter the document between the
    // lookup and the save.
    auto lock = LockRecordForChange();
    if (const HRESULT hr = CheckChangeable(); FAILED(hr))
        return hr;
    if (atl::BstrView(path).empty())
        return Error(KE_E_CONFIG_INVALID_ARGUMENT, "The path parameter was invalid");
    // A null BSTR and an empty one are refused alike, so this call cannot be used to clear a text.
    if (atl::BstrView(value).empty())
        return Error(KE_E_CONFIG_INVALID_ARGUMENT, "The string parameter was invalid");
    xml::Node node = FindNode(atl::BstrView(path));
    if (!node)
        return Error(KE_E_CONFIG_NOT_FOUND, atl::BstrView(path));
    node.SetText(atl::BstrView(value));
    // There is no result to test here: a failed save arrives as an exception at the handler below,
    // by which time the new text is already in the node.
    Save();
    return S_OK;
}
// This is the handler of a function try block: the parameters path and value are still in scope
// for the error text, while locals such as lock have already been destroyed.
KE_CATCH_RETURN_AS(KE_E_CONFIG_WRITE_FAILED, "string", atl::BstrView(value), atl::BstrView(path),
                   RefusedSelectionDetail())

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

STDMETHODIMP CConfiguration::SetBytes(BSTR path, SAFEARRAY** value) try {
    // Two levels of null are told apart: a null pointer to the array variable is E_POINTER, while
    // the array it points to is judged by IsVectorOf below.
    if (!value)
        return MakeHr(E_POINTER);
    if (!record_)
        return Error(KE_E_CONFIG_NO_DOCUMENT);
    // Only a vector of bytes is read as one; anything else would be read with the wrong
    // element size.
    static constexpr const char* kInvalidArray = "The input safearray parameter was invalid";
    if (!IsVectorOf(*value, VT_UI1))
        return Error(KE_E_CONFIG_INVALID_ARGUMENT, kInvalidArray);
    const std::optional<std::vector<std::uint8_t>> bytes = ReadBytes(*value);
    if (!bytes)
        return Error(KE_E_CONFIG_INVALID_ARGUMENT, kInvalidArray);
    return WriteText(path, value_text::FormatBytes(bytes->data(), bytes->size()));
}
KE_CATCH_RETURN()

HRESULT CConfiguration::SetArray(BSTR path, BSTR item, SAFEARRAY** values, ArrayType type) try {
    // Indexed by the numeric value of ArrayType, so the order here must follow the enumerators. A
    // new array type needs an entry here as well as a case in the switch below.
    static constexpr VARTYPE kElementTypes[] = {VT_BSTR, VT_I4, VT_R8, VT_BOOL};
    if (!values)
        return MakeHr(E_POINTER);
    auto lock = LockRecordForChange();
    if (const HRESULT hr = CheckChangeable(); FAILED(hr))
        return hr;
    SAFEARRAY* array = *values;
    if (!IsAcceptableNewName(atl::BstrView(item)) ||
        !IsVectorOf(array, kElementTypes[static_cast<int>(type)]))
        return Error(KE_E_CONFIG_INVALID_ARGUMENT, kCheckInput);

    // The texts first, so that an array that cannot be read changes nothing.
    std::optional<std::vector<std::wstring>> texts;
    // Each case reads the element type that was checked above for the same ArrayType. Strings are
    // taken as they stand; the other three go through FormatAll, with the same formatters as the
    // single value setters.
    switch (type) {
        case ArrayType::String:
            texts = ReadStrings(array);
            break;
        case ArrayType::Long:
            texts = FormatAll(array, ReadLongs, value_text::FormatLong);
            break;
        case ArrayType::Double:
            texts = FormatAll(array, ReadDoubles, value_text::FormatDouble);
            break;
        case ArrayType::Boolean:
            texts = FormatAll(array, ReadBooleans, value_text::FormatBoolean);
            break;
    }
    if (!texts)
        return Error(KE_E_CONFIG_INVALID_ARGUMENT, kCheckInput);

    // Here path names the parent and item the child elements, whereas in SetString path names the
    // node that receives the text.
    xml::Node parent = FindNode(atl::BstrView(path));
    if (!parent)
        return Error(KE_E_CONFIG_NOT_FOUND, atl::BstrView(path));
    // The new elements are made before the old ones go, so that a name the DOM refuses leaves
    // the list as it was.
    const xml::DocumentPtr document = parent.OwnerDocument();
    // Holds the new elements while they are not yet part of the tree. If creating the third of
    // five throws, the vector is simply dropped and the parent has not been touched.
    std::vector<xml::Node> created;
    created.reserve(texts->size());
    for (const std::wstring& text : *texts) {
        xml::Node element = document->CreateElement(atl::BstrView(item));
        element.SetText(text);
        created.push_back(std::move(element));
    }
    // Old entries are matched without regard to case, while new ones get the exact spelling of
    // item. With children Item, Other, item and two new texts for "Item", both old entries go,
    // Other stays, and the two new elements follow it. An empty array removes the old entries and
    // adds none.
    for (const xml::Node& child : parent.Children())
        if (win32::EqualsNoCase(child.Name(), atl::BstrView(item)))
            parent.RemoveChild(child);
    for (const xml::Node& element : created)
        parent.AppendChild(element);
    // One save covers the whole list, however many elements it has.
    Save();
    return S_OK;
}
KE_CATCH_RETURN_AS(KE_E_CONFIG_WRITE_FAILED, "array", atl::BstrView(item), atl::BstrView(path),
                   RefusedSelectionDetail())

STDMETHODIMP CConfiguration::SetStringArray(BSTR path, BSTR item, SAFEARRAY** values) {
    return SetArray(path, item, values, ArrayType::String);
}
STDMETHODIMP CConfiguration::SetLongArray(BSTR path, BSTR item, SAFEARRAY** values) {
    return SetArray(path, item, values, ArrayType::Long);
}
STDMETHODIMP CConfiguration::SetDoubleArray(BSTR path, BSTR item, SAFEARRAY** values) {
    return SetArray(path, item, values, ArrayType::Double);
}
STDMETHODIMP CConfiguration::SetBooleanArray(BSTR path, BSTR item, SAFEARRAY** values) {
    return SetArray(path, item, values, ArrayType::Boolean);
}

STDMETHODIMP CConfiguration::SetAttribute(BSTR path, BSTR name, BSTR value) try {
    auto lock = LockRecordForChange();
    if (const HRESULT hr = CheckChangeable(); FAILED(hr))
        return hr;
    // Only a null value is refused. An empty BSTR that is not null passes and sets an empty
    // attribute, unlike SetString, which refuses both.
    if (!IsAcceptableNewName(atl::BstrView(name)) || !value)
        return Error(KE_E_CONFIG_INVALID_ARGUMENT, kCheckInput);
    xml::Node node = FindNode(atl::BstrView(path));
    if (!node)
        return Error(KE_E_CONFIG_NOT_FOUND, atl::BstrView(path));
    // Only an element carries attributes.
    KE_THROW_UNHANDLED_IF_FALSE(node.Type() == xml::NodeType::Element, E_NOINTERFACE);
    node.SetAttribute(atl::BstrView(name), atl::BstrView(value));
    Save();
    return S_OK;
}
KE_CATCH_RETURN_AS(KE_E_CONFIG_WRITE_FAILED, "attribute", atl::BstrView(name), atl::BstrView(path),
                   RefusedSelectionDetail())

STDMETHODIMP CConfiguration::AddNode(BSTR path, BSTR name, IKeConfiguration** node) try {
    // The out pointer is cleared before the first check that can refuse the call, so the caller
    // finds null there after a later failure.
    if (!node)
        return MakeHr(E_POINTER);
    *node = nullptr;
    auto lock = LockRecordForChange();
    if (const HRESULT hr = CheckChangeable(); FAILED(hr))
        return hr;
    if (!IsAcceptableNewName(atl::BstrView(name)))
        return Error(KE_E_CONFIG_INVALID_ARGUMENT, kCheckInput);
    // A parent that is not found is reported as a failed write of the node, the same code as the
    // handler below gives, and not as KE_E_CONFIG_NOT_FOUND.
    const xml::Node parent = FindNode(atl::BstrView(path));
    if (!parent)
        return Error(KE_E_CONFIG_WRITE_FAILED, "node", atl::BstrView(name), atl::BstrView(path));
    const xml::Node element = record_->GetDocument()->AppendNewElement(parent, atl::BstrView(name));
    // Made before the save but handed out only after it. If the save throws, the smart pointer
    // releases the new configuration and the caller's pointer stays null, although the element
    // remains in the document in memory.
    CComPtr<IKeConfiguration> sub = CreateSubConfiguration(element);
    Save();
    *node = sub.Detach();
    return S_OK;
}
KE_CATCH_RETURN_AS(KE_E_CONFIG_WRITE_FAILED, "node", atl::BstrView(name), atl::BstrView(path),
                   RefusedSelectionDetail())

STDMETHODIMP CConfiguration::RemoveNode(BSTR path) try {
    auto lock = LockRecordForChange();
    if (const HRESULT hr = CheckChangeable(); FAILED(hr))
        return hr;
    // An empty path would name the view's own node, and the document element can never go:
    // a document without one is never saved, and a file holding none never loads again.
    if (atl::BstrView(path).empty())
        return Error(KE_E_CONFIG_INVALID_ARGUMENT, "The path parameter was invalid");
    const xml::Node node = FindNode(atl::BstrView(path));
    if (!node)
        return Error(KE_E_CONFIG_NOT_FOUND, atl::BstrView(path));
    // A path that is not empty can still select the document element, so the node found is
    // compared as well as the path text.
    if (node == record_->GetDocument()->GetRootNode())
        return Error(KE_E_CONFIG_INVALID_ARGUMENT, "The path parameter was invalid");
    // Removal goes through the parent, so a node without one cannot be removed and counts as not
    // found. In the DOM, an attribute has no parent node.
    xml::Node parent = node.Parent();
    if (!parent)
        return Error(KE_E_CONFIG_NOT_FOUND, atl::BstrView(path));
    parent.RemoveChild(node);
    Save();
    return S_OK;
}
KE_CATCH_RETURN_AS(KE_E_CONFIG_NOT_FOUND, atl::BstrView(path))

}  // namespace ke::configuration
