/*
 * Ties a configuration view to its shared document record and resolves paths against it. Lookups
 * start from the view's own node if it has one, otherwise from the whole document. Each view holds
 * one counted use of the record. The node lookups and Save take no lock themselves, so callers
 * hold the one from LockRecord or LockRecordForChange across them.
 */
#include "feature_configuration/configuration.h"

#include "ke_common/objects/new_object.h"
#include "ke_common/errors/throw.h"

namespace ke::configuration {

void CConfiguration::FinalRelease() {
    ReleaseXMLFile();
    ownNode_ = {};
}

CConfiguration* CConfiguration::FromInterface(IKeConfiguration* configuration) noexcept {
    return OwnObjectOf<CConfiguration>(configuration, kConfigurationIdentity);
}

// The caller's use is already counted, so attaching the record already held gives back only the
// earlier use.
HRESULT CConfiguration::AttachXMLFile(std::shared_ptr<CConfigurationXMLFile> record) {
    if (record_)
        record_->ReleaseUse();
    record_ = std::move(record);
    return S_OK;
}

void CConfiguration::ReleaseXMLFile() {
    if (record_)
        record_->ReleaseUse();
    record_.reset();
}

// Without a record the guard is empty and holds nothing.
CConfigurationXMLFile::LockGuard CConfiguration::LockRecord() const {
    return record_ ? record_->Lock() : CConfigurationXMLFile::LockGuard();
}

CConfigurationXMLFile::LockGuard CConfiguration::LockRecordForChange() const {
    CConfigurationXMLFile::LockGuard lock = LockRecord();
    if (record_) {
        if (CMSXML6Wrapper* document = record_->GetDocument())
            document->ReloadIfChanged(record_->GetFileName());
    }
    return lock;
}

xml::Node CConfiguration::OwnNode() const {
    if (!ownNode_)
        return {};
    // Needs a record with a document, which FindNode and FindNodes check before calling.
    const CMSXML6Wrapper* document = record_->GetDocument();
    // The node belongs to an older tree when the generations differ. Both fields change only after
    // Relocate succeeds, so a failed call leaves them for the next one to try again.
    if (ownGeneration_ != document->Generation()) {
        xml::Node moved = document->Relocate(ownNode_);
        if (!moved)
            throw XmlCallError(E_FAIL, "the node is no longer in the document");
        ownNode_ = std::move(moved);
        ownGeneration_ = document->Generation();
    }
    return ownNode_;
}

xml::Node CConfiguration::FindNode(std::wstring_view path) const {
    CMSXML6Wrapper* document = record_ ? record_->GetDocument() : nullptr;
    if (!document)
        throw XmlCallError(E_POINTER, "no document");
    if (const xml::Node own = OwnNode())
        return path.empty() ? own : document->SelectSingleNodeFrom(own, path);
    return path.empty() ? document->GetRootNode() : document->SelectSingleNode(path);
}

std::vector<xml::Node> CConfiguration::FindNodes(std::wstring_view path) const {
    CMSXML6Wrapper* document = record_ ? record_->GetDocument() : nullptr;
    if (!document)
        throw XmlCallError(E_POINTER, "no document");
    const xml::Node own = OwnNode();
    return own ? document->SelectNodesFrom(own, path) : document->SelectNodes(path);
}

CComPtr<IKeConfiguration> CConfiguration::CreateSubConfiguration(const xml::Node& node) {
    KE_THROW_UNHANDLED_IF_FALSE(record_ && node, KE_E_CONFIG_UNEXPECTED);
    CComPtr<CConfiguration> sub = NewChild<CConfiguration, IKeConfiguration>(GetSubsystemAccess());
    // Balanced by the ReleaseUse in the new view's ReleaseXMLFile.
    record_->AddUse();
    sub->record_ = record_;
    sub->ownNode_ = node;
    // The node must come from the current tree, or OwnNode would take it as up to date.
    sub->ownGeneration_ = record_->GetDocument()->Generation();
    // Copied once: a later change of this view's mark does not reach the new one.
    sub->merged_.store(IsMerged(), std::memory_order_release);
    return CComPtr<IKeConfiguration>(sub);
}

void CConfiguration::Save() const {
    const HRESULT hr = record_->GetDocument()->Save(record_->GetFileName());
    if (FAILED(hr))
        throw XmlCallError(hr, "the document cannot be saved");
}

}  // namespace ke::configuration
