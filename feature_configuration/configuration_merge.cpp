// Merging a second document into a configuration's document.
//
// The merge holds the record's lock while it moves the nodes and renames the record, so that it
// is ordered with every other call on the document; the rename comes last, once the move has
// succeeded, and a refused merge leaves name and mark as they were.
#include <memory>

#include "feature_configuration/bstr_view.h"
#include "feature_configuration/configuration.h"
#include "feature_configuration/configuration_hresults.h"
#include "ke_common/method_boundary.h"
#include "feature_configuration/stream_name.h"
#include "platform/win32/strings.h"

namespace ke {
namespace {

constexpr wchar_t kMergedSuffix[] = L"_modified.xml";

}  // namespace

HRESULT CConfiguration::MergeFrom(CMSXML6Wrapper& source, std::wstring_view sourceName,
                                  const char* problem, const std::wstring* newFileName,
                                  IKeConfiguration** result) {
    try {
        if (!record_ || !record_->GetDocument())
            return Error(KE_E_CONFIG_UNEXPECTED, problem);
        auto lock = record_->Lock();
        const xml::Node from = source.GetRootNode();
        xml::Node to = record_->GetDocument()->GetRootNode();
        if (!from || !to)
            return Error(KE_E_CONFIG_UNEXPECTED, problem);
        const std::wstring fromName = from.Name();
        const std::wstring toName = to.Name();
        if (!win32::EqualsNoCase(fromName, toName))
            return Error(KE_E_CONFIG_ROOT_MISMATCH, sourceName, fromName, toName);
        for (const xml::Node& child : from.Children())
            to.AppendChild(child);
        if (newFileName) {
            record_->SetFileName(*newFileName);
            merged_.store(true, std::memory_order_release);
        }
    } catch (...) {
        return Error(KE_E_CONFIG_UNEXPECTED, "");
    }
    IKeConfiguration* self = this;
    self->AddRef();
    *result = self;
    return S_OK;
}

HRESULT CConfiguration::CreateMergeSource(std::unique_ptr<CMSXML6Wrapper>& source) {
    try {
        source = std::make_unique<CMSXML6Wrapper>();
        return S_OK;
    } catch (const std::exception& e) {
        return Error(KE_E_CONFIG_NO_PARSER, e.what());
    }
}

HRESULT CConfiguration::MergeFile(BSTR path, IKeConfiguration** result) try {
    if (!result)
        return E_POINTER;
    *result = nullptr;
    std::unique_ptr<CMSXML6Wrapper> source;
    if (const HRESULT hr = CreateMergeSource(source); FAILED(hr))
        return hr;
    try {
        source->Load(View(path));
    } catch (const XmlParseError& e) {
        return Error(KE_E_CONFIG_PARSE_FAILED, View(path), e.reason());
    }
    const std::wstring newName = std::wstring(View(path)) + kMergedSuffix;
    return MergeFrom(*source, View(path), "Problem when merging XML files.", &newName, result);
}
KE_CATCH_RETURN()

HRESULT CConfiguration::MergeStream(IStream* stream, IKeConfiguration** result) try {
    if (!result)
        return E_POINTER;
    *result = nullptr;
    std::unique_ptr<CMSXML6Wrapper> source;
    if (const HRESULT hr = CreateMergeSource(source); FAILED(hr))
        return hr;
    const std::wstring name = StreamName(stream);
    try {
        source->LoadFromStream(stream);
    } catch (const XmlParseError& e) {
        return Error(KE_E_CONFIG_PARSE_FAILED, name, e.reason());
    } catch (const XmlCallError&) {
        return Error(KE_E_CONFIG_UNEXPECTED, "");
    }
    return MergeFrom(*source, name, "Problem when merging XML file streams.", nullptr, result);
}
KE_CATCH_RETURN()

}  // namespace ke
