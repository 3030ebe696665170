// Merging a second document into a configuration's document.
//
// The merge holds the record's lock while it moves the nodes and renames the record, so that it
// is ordered with every other call on the document; the rename comes last, once the move has
// succeeded, and a refused merge leaves name and mark as they were.
#include <memory>

#include "feature_configuration/configuration.h"
#include "feature_configuration/configuration_hresults.h"
#include "ke_common/errors/method_boundary.h"
#include "feature_configuration/stream_name.h"
#include "platform/atl/com_text.h"
#include "platform/win32/strings.h"

namespace ke::configuration {
namespace {

constexpr wchar_t kMergedSuffix[] = L"_modified.xml";

}  // namespace

HRESULT CConfiguration::MergeFrom(CMSXML6Wrapper& source, std::wstring_view sourceName,
                                  const char* problem, const std::wstring* newFileName,
                                  IKeConfiguration** result) try {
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
    // The merged document is newer than its file: no later change reads the file again until a
    // save has written it.
    record_->GetDocument()->ForgetFileState();
    if (newFileName) {
        record_->SetFileName(*newFileName, GetLogWrapper());
        merged_.store(true, std::memory_order_release);
    }
    IKeConfiguration* self = this;
    self->AddRef();
    *result = self;
    return S_OK;
}
KE_CATCH_RETURN_AS(KE_E_CONFIG_UNEXPECTED)

HRESULT CConfiguration::MergeFile(BSTR path, IKeConfiguration** result) try {
    if (!result)
        return MakeHr(E_POINTER);
    *result = nullptr;
    CMSXML6Wrapper source;
    if (const auto failure = ParseFailure([&] { source.Load(atl::BstrView(path)); }))
        return Error(KE_E_CONFIG_PARSE_FAILED, atl::BstrView(path), *failure);
    const std::wstring newName = std::wstring(atl::BstrView(path)) + kMergedSuffix;
    return MergeFrom(source, atl::BstrView(path), "Problem when merging XML files.", &newName,
                     result);
}
KE_CATCH_RETURN()

// A stream that cannot be read is an unexpected failure of the merge.
HRESULT CConfiguration::MergeStream(IStream* stream, IKeConfiguration** result) try {
    if (!result)
        return MakeHr(E_POINTER);
    *result = nullptr;
    CMSXML6Wrapper source;
    const std::wstring name = StreamName(stream);
    if (const auto failure = ParseFailure([&] { source.LoadFromStream(stream); }))
        return Error(KE_E_CONFIG_PARSE_FAILED, name, *failure);
    return MergeFrom(source, name, "Problem when merging XML file streams.", nullptr, result);
}
KE_CATCH_RETURN_AS(KE_E_CONFIG_UNEXPECTED)

}  // namespace ke::configuration
