// The reading calls of a configuration: text and typed values by XPath, arrays of them, nodes.
#include <string>

#include "feature_configuration/bstr_view.h"
#include "feature_configuration/configuration.h"
#include "feature_configuration/configuration_hresults.h"
#include "feature_configuration/configuration_nodes.h"
#include "feature_configuration/safe_array_values.h"
#include "feature_configuration/value_text.h"
#include "ke_common/method_boundary.h"
#include "ke_common/new_object.h"
#include "platform/atl/com_bstr.h"
#include "platform/win32/codepage.h"

namespace ke {

void CConfiguration::LogResult(const char* method, BSTR path, const std::string& result) {
    IHeskInterface* log = GetLogWrapper();
    if (!log)
        return;
    log->Log(3, CLogEntry::FromText(method)
                    .Append(" Path<")
                    .AppendWide(path)
                    .Append("> Result<")
                    .Append(result)
                    .Append(">"));
}

STDMETHODIMP CConfiguration::GetString(BSTR path, BSTR* value) {
    if (!value)
        return E_POINTER;
    try {
        std::wstring text;
        {
            auto lock = LockRecord();
            if (!record_)
                return Error(LogMode::kText, KE_E_CONFIG_NOT_FOUND, View(path));
            const xml::Node node = FindNode(View(path));
            if (!node)
                return Error(LogMode::kText, KE_E_CONFIG_NOT_FOUND, View(path));
            text = node.Text();
        }
        BSTR result = AllocBstr(text);
        *value = result;
        LogResult("CConfiguration::GetString", path, win32::WideToUtf8(text));
        return S_OK;
    } catch (...) {
        return Error(LogMode::kText, KE_E_CONFIG_NOT_FOUND, View(path));
    }
}

HRESULT CConfiguration::ReadText(BSTR path, std::wstring& text) {
    CComBSTR value;
    const HRESULT hr = static_cast<IKeConfiguration*>(this)->GetString(path, &value.m_str);
    if (FAILED(hr))
        return Error(LogMode::kText, KE_E_CONFIG_NOT_FOUND, View(path));
    text.assign(View(value.m_str));
    return S_OK;
}

STDMETHODIMP CConfiguration::GetLong(BSTR path, LONG* value) try {
    if (!value)
        return E_POINTER;
    std::wstring text;
    if (const HRESULT hr = ReadText(path, text); FAILED(hr))
        return hr;
    const std::optional<LONG> number = value_text::ParseLong(text);
    if (!number)
        return Error(KE_E_CONFIG_CONVERSION_FAILED, View(path), "Long");
    *value = *number;
    LogResult("CConfiguration::GetLong", path, std::to_string(*number));
    return S_OK;
}
KE_CATCH_RETURN()

STDMETHODIMP CConfiguration::GetDouble(BSTR path, double* value) try {
    if (!value)
        return E_POINTER;
    std::wstring text;
    if (const HRESULT hr = ReadText(path, text); FAILED(hr))
        return hr;
    const std::optional<double> number = value_text::ParseDouble(text);
    if (!number)
        return Error(KE_E_CONFIG_CONVERSION_FAILED, View(path), "Double");
    *value = *number;
    LogResult("CConfiguration::GetDouble", path, value_text::FormatDoubleForLog(*number));
    return S_OK;
}
KE_CATCH_RETURN()

STDMETHODIMP CConfiguration::GetBoolean(BSTR path, VARIANT_BOOL* value) try {
    if (!value)
        return E_POINTER;
    std::wstring text;
    if (const HRESULT hr = ReadText(path, text); FAILED(hr))
        return hr;
    const std::optional<VARIANT_BOOL> flag = value_text::ParseBoolean(text);
    if (!flag)
        return Error(KE_E_CONFIG_CONVERSION_FAILED, View(path), "Boolean");
    *value = *flag;
    LogResult("CConfiguration::GetBoolean", path, std::to_string(static_cast<SHORT>(*flag)));
    return S_OK;
}
KE_CATCH_RETURN()

STDMETHODIMP CConfiguration::GetBytes(BSTR path, SAFEARRAY** value) {
    if (!value)
        return E_POINTER;
    *value = nullptr;
    std::wstring text;
    if (const HRESULT hr = ReadText(path, text); FAILED(hr))
        return hr;
    const std::optional<std::vector<std::uint8_t>> bytes = value_text::ParseBytes(text);
    if (!bytes)
        return Error(KE_E_CONFIG_CONVERSION_FAILED, View(path), "Bytes");
    try {
        *value = MakeByteArray(*bytes).release();
        return S_OK;
    } catch (...) {
        return Error(LogMode::kText, KE_E_CONFIG_NOT_FOUND, View(path));
    }
}

HRESULT CConfiguration::GetArray(BSTR path, BSTR item, SAFEARRAY** values, ArrayType type) {
    if (!values)
        return E_POINTER;
    *values = nullptr;
    std::wstring expression;
    std::vector<std::wstring> texts;
    try {
        auto lock = LockRecord();
        if (!record_)
            return Error(KE_E_CONFIG_NO_DOCUMENT, "");
        if (View(item).empty())
            return Error(KE_E_CONFIG_INVALID_ARGUMENT, "The item parameter was invalid");
        expression = View(path).empty()
                         ? std::wstring(View(item))
                         : std::wstring(View(path)) + L"/" + std::wstring(View(item));
        std::vector<xml::Node> nodes;
        try {
            nodes = FindNodes(expression);
        } catch (...) {
            return Error(LogMode::kText, KE_E_CONFIG_NOT_FOUND, View(path));
        }
        if (nodes.empty())
            return Error(LogMode::kText, KE_E_CONFIG_NOT_FOUND, View(path));
        texts.reserve(nodes.size());
        for (const xml::Node& node : nodes)
            texts.push_back(node.Text());
    } catch (...) {
        return Error(KE_E_CONFIG_CONVERSION_FAILED, expression, "Array");
    }

    // Converted after the lock is released.
    try {
        SafeArrayPtr array;
        switch (type) {
            case ArrayType::String:
                array = MakeStringArray(texts);
                break;
            case ArrayType::Long: {
                std::vector<LONG> numbers;
                for (const std::wstring& text : texts) {
                    const std::optional<LONG> n = value_text::ParseLong(text);
                    if (!n)
                        return Error(KE_E_CONFIG_CONVERSION_FAILED, expression, "Array");
                    numbers.push_back(*n);
                }
                array = MakeLongArray(numbers);
                break;
            }
            case ArrayType::Double: {
                std::vector<double> numbers;
                for (const std::wstring& text : texts) {
                    const std::optional<double> n = value_text::ParseDouble(text);
                    if (!n)
                        return Error(KE_E_CONFIG_CONVERSION_FAILED, expression, "Array");
                    numbers.push_back(*n);
                }
                array = MakeDoubleArray(numbers);
                break;
            }
            case ArrayType::Boolean: {
                std::vector<VARIANT_BOOL> flags;
                for (const std::wstring& text : texts) {
                    const std::optional<VARIANT_BOOL> b = value_text::ParseBoolean(text);
                    if (!b)
                        return Error(KE_E_CONFIG_CONVERSION_FAILED, expression, "Array");
                    flags.push_back(*b);
                }
                array = MakeBooleanArray(flags);
                break;
            }
        }
        *values = array.release();
        return S_OK;
    } catch (...) {
        return Error(KE_E_CONFIG_CONVERSION_FAILED, expression, "Array");
    }
}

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

STDMETHODIMP CConfiguration::GetNodes(BSTR path, IKeConfigurationNodes** nodes) {
    if (!nodes)
        return E_POINTER;
    *nodes = nullptr;
    try {
        auto lock = LockRecord();
        if (!record_)
            return Error(KE_E_CONFIG_NO_DOCUMENT, "");
        if (View(path).empty())
            return Error(KE_E_CONFIG_INVALID_ARGUMENT, "The path parameter was invalid");
        std::vector<xml::Node> found;
        try {
            found = FindNodes(View(path));
        } catch (...) {
            return Error(LogMode::kText, KE_E_CONFIG_NOT_FOUND, View(path));
        }
        if (found.empty())
            return Error(LogMode::kText, KE_E_CONFIG_NOT_FOUND, View(path));

        CComPtr<IKeConfigurationNodes> holder;
        CComPtr<IKeConfigurationNodes> list;
        if (FAILED((get_NewObject<CConfigurationNodes, IKeConfigurationNodes>(
                &list.p, holder, GetSubsystemAccess()))))
            throw XmlCallError(E_FAIL, "no node list");
        // The list is this system's own class: get_NewObject made it.
        auto* items = static_cast<CConfigurationNodes*>(list.p);
        for (const xml::Node& node : found) {
            CComPtr<IKeConfiguration> sub = CreateSubConfiguration(node);
            if (!sub)
                throw XmlCallError(E_FAIL, "no sub-configuration");
            if (FAILED(items->Add(sub)))
                throw XmlCallError(E_FAIL, "the list refused an item");
        }
        *nodes = list.Detach();
        return S_OK;
    } catch (...) {
        return Error(KE_E_CONFIG_UNEXPECTED, "An unexpected error occured during GetNodes()");
    }
}

STDMETHODIMP CConfiguration::GetNode(BSTR path, IKeConfiguration** node) {
    if (!node)
        return E_POINTER;
    *node = nullptr;
    try {
        auto lock = LockRecord();
        if (!record_)
            return Error(KE_E_CONFIG_NO_DOCUMENT, "");
        if (View(path).empty())
            return Error(KE_E_CONFIG_INVALID_ARGUMENT, "The path parameter was invalid");
        xml::Node found;
        try {
            found = FindNode(View(path));
        } catch (...) {
            return Error(LogMode::kText, KE_E_CONFIG_NOT_FOUND, View(path));
        }
        if (!found)
            return Error(LogMode::kText, KE_E_CONFIG_NOT_FOUND, View(path));
        CComPtr<IKeConfiguration> sub = CreateSubConfiguration(found);
        if (!sub)
            throw XmlCallError(E_FAIL, "no sub-configuration");
        *node = sub.Detach();
        return S_OK;
    } catch (...) {
        return Error(KE_E_CONFIG_UNEXPECTED, "An unexpected error occured during GetNode()");
    }
}

STDMETHODIMP CConfiguration::GetNodeName(BSTR* name) try {
    if (!name)
        return E_POINTER;
    *name = nullptr;
    // Held although only a name is read: the selection walks the shared tree.
    auto lock = LockRecord();
    const xml::Node node = FindNode(L".");
    if (!node)
        return E_FAIL;
    *name = AllocBstr(node.Name());
    return S_OK;
}
KE_CATCH_RETURN()

}  // namespace ke
