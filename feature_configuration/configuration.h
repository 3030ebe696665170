// A configuration (coclass KeConfiguration): a view on one XML document, rooted at the
// document element or at one node of it. Values are addressed by XPath relative to that node
// and read or written as text, integers, doubles, booleans, byte arrays or arrays of these;
// nodes are handed out as further configurations that share the document.
//
// Every reading and changing call holds the document's record lock (configuration_xml_file.h)
// while it touches the document; typed getters convert after it is released, typed setters
// make their text before it is taken. Each successful change saves the whole document to the
// record's file name.
#pragma once

#include <atomic>
#include <memory>
#include <string_view>

#include "feature_configuration/configuration_events.h"
#include "feature_configuration/configuration_hresults.h"
#include "feature_configuration/configuration_xml_file.h"
#include "ke_common/objects/own_identity.h"
#include "ke_common/objects/oxlet_feature.h"
#include "platform/atl/class_info.h"
#include "platform/atl/co_class.h"
#include "platform/atl/com_ptr.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/configuration.h"
#include "typelib/ids.h"

namespace ke::configuration {

// Answered only by CConfiguration, with the object itself: how the access object tells its own
// configurations from other implementations of IKeConfiguration.
KE_DEFINE_GUID(kConfigurationIdentity, "74a88f2f-60ad-4d6a-8007-35ebdab15d78");

class CConfiguration
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CConfiguration, &CLSID_KeConfiguration>,
      public ISupportErrorInfoImpl<&IID_IKeConfiguration, &IID_IKeConfiguration2,
                                   &IID_IKeConfigurationModify>,
      public IConnectionPointContainerImpl<CConfiguration>,
      public IDispatchImpl<IKeConfiguration, &IID_IKeConfiguration, &LIBID_KeFrameworkLib>,
      public IDispatchImpl<IKeConfiguration2, &IID_IKeConfiguration2, &LIBID_KeFrameworkLib>,
      public IDispatchImpl<IKeConfigurationModify, &IID_IKeConfigurationModify,
                           &LIBID_KeFrameworkLib>,
      public CProxy_IKeConfigurationEvents<CConfiguration>,
      public IProvideClassInfo2Impl<&CLSID_KeConfiguration, &DIID__IKeConfigurationEvents,
                                    &LIBID_ke_framework_implLib>,
      public COxletFeatureLite<CConfiguration> {
public:
    BEGIN_COM_MAP(CConfiguration)
    COM_INTERFACE_ENTRY(IKeConfiguration)
    COM_INTERFACE_ENTRY(IKeConfiguration2)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY2(IDispatch, IKeConfiguration)
    COM_INTERFACE_ENTRY(IKeConfigurationModify)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    COM_INTERFACE_ENTRY2(IProvideClassInfo, IProvideClassInfo2)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    COM_INTERFACE_ENTRY_FUNC(kConfigurationIdentity, AnswerOwnIdentity<CConfiguration>)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CConfiguration)
    CONNECTION_POINT_ENTRY(DIID__IKeConfigurationEvents)
    END_CONNECTION_POINT_MAP()

    void FinalRelease();

    // IKeConfiguration, IKeConfiguration2 (slots 7 to 17 of both)
    STDMETHOD(GetString)(BSTR path, BSTR* value) override;
    STDMETHOD(GetLong)(BSTR path, LONG* value) override;
    STDMETHOD(GetDouble)(BSTR path, double* value) override;
    STDMETHOD(GetBoolean)(BSTR path, VARIANT_BOOL* value) override;
    STDMETHOD(GetBytes)(BSTR path, SAFEARRAY** value) override;
    STDMETHOD(GetStringArray)(BSTR path, BSTR item, SAFEARRAY** values) override;
    STDMETHOD(GetLongArray)(BSTR path, BSTR item, SAFEARRAY** values) override;
    STDMETHOD(GetDoubleArray)(BSTR path, BSTR item, SAFEARRAY** values) override;
    STDMETHOD(GetBooleanArray)(BSTR path, BSTR item, SAFEARRAY** values) override;
    // Also slots 19 and 20 of IKeConfigurationModify.
    STDMETHOD(GetNodes)(BSTR path, IKeConfigurationNodes** nodes) override;
    STDMETHOD(GetNode)(BSTR path, IKeConfiguration** node) override;
    // IKeConfiguration2: the qualified name of the view's node.
    STDMETHOD(GetNodeName)(BSTR* name) override;

    // IKeConfigurationModify
    STDMETHOD(SetString)(BSTR path, BSTR value) override;
    STDMETHOD(SetLong)(BSTR path, LONG value) override;
    STDMETHOD(SetDouble)(BSTR path, double value) override;
    STDMETHOD(SetBoolean)(BSTR path, VARIANT_BOOL value) override;
    STDMETHOD(SetBytes)(BSTR path, SAFEARRAY** value) override;
    STDMETHOD(SetStringArray)(BSTR path, BSTR item, SAFEARRAY** values) override;
    STDMETHOD(SetLongArray)(BSTR path, BSTR item, SAFEARRAY** values) override;
    STDMETHOD(SetDoubleArray)(BSTR path, BSTR item, SAFEARRAY** values) override;
    STDMETHOD(SetBooleanArray)(BSTR path, BSTR item, SAFEARRAY** values) override;
    STDMETHOD(SetAttribute)(BSTR path, BSTR name, BSTR value) override;
    STDMETHOD(AddNode)(BSTR path, BSTR name, IKeConfiguration** node) override;
    STDMETHOD(RemoveNode)(BSTR path) override;

    // Merges (reached through IKeConfigurationAccess2): every child of the other document's
    // element moves to the end of this document's element, when both elements have the same
    // name (ASCII case ignored). A merge from a file then binds the record to
    // path + "_modified.xml" and marks this configuration as merged (it refuses changes). A
    // refused merge changes neither name nor mark. On success result is this configuration.
    HRESULT MergeFile(BSTR path, IKeConfiguration** result);
    HRESULT MergeStream(IStream* stream, IKeConfiguration** result);

    // Gives the configuration its record (whose use the caller has counted), releasing the
    // use of the one held before.
    HRESULT AttachXMLFile(std::shared_ptr<CConfigurationXMLFile> record);
    void ReleaseXMLFile();

    // The system's own configuration behind an interface, or null for another implementation.
    static CConfiguration* FromInterface(IKeConfiguration* configuration) noexcept;

    const std::shared_ptr<CConfigurationXMLFile>& Record() const noexcept { return record_; }
    bool IsMerged() const noexcept { return merged_.load(std::memory_order_acquire); }

    // Reports a code through the configuration's log wrapper: 0x840E0702 (nothing selected) as
    // a plain text line, every other code as a value line.
    template <class... Inserts>
    HRESULT Error(HRESULT hr, const Inserts&... inserts) noexcept {
        return CErrorHandler<CConfiguration>::Error(
            hr == KE_E_CONFIG_NOT_FOUND ? LogMode::kText : LogMode::kValue, hr, inserts...);
    }

private:
    enum class ArrayType { String, Long, Double, Boolean };

    // The node that path selects from the view's node (an empty path: that node itself); null
    // when nothing is selected. Throws XmlSelectionError for an expression the engine refuses,
    // XmlCallError without a document.
    xml::Node FindNode(std::wstring_view path) const;
    std::vector<xml::Node> FindNodes(std::wstring_view path) const;
    // A new configuration on node sharing the record and the merged mark; throws when none can
    // be made.
    CComPtr<IKeConfiguration> CreateSubConfiguration(const xml::Node& node);
    // Saves the document to the record's file name; throws XmlCallError.
    void Save() const;
    CConfigurationXMLFile::LockGuard LockRecord() const;
    // The lock of a changing call: the record's lock, then the document read again when another
    // process has written its file since, so that the change is made to what the file holds.
    CConfigurationXMLFile::LockGuard LockRecordForChange() const;
    // The own node in the document's current tree (null for a view of the whole document);
    // throws XmlCallError when a reload has left it no place. Call with the record's lock held.
    xml::Node OwnNode() const;

    // The move of a merge under the record's lock: source's children go to the end of the
    // document element; on success, a file merge (newFileName given) renames the record and
    // marks this configuration.
    HRESULT MergeFrom(CMSXML6Wrapper& source, std::wstring_view sourceName, const char* problem,
                      const std::wstring* newFileName, IKeConfiguration** result);

    HRESULT GetArray(BSTR path, BSTR item, SAFEARRAY** values, ArrayType type);
    HRESULT SetArray(BSTR path, BSTR item, SAFEARRAY** values, ArrayType type);
    // What the array getters select: item below path, or item alone for an empty path.
    static std::wstring ArrayExpression(BSTR path, BSTR item);
    // GetString through the interface, so that its lock and log line apply.
    HRESULT ReadText(BSTR path, std::wstring& text);
    // SetString through the interface, so that its checks and its save apply.
    HRESULT WriteText(BSTR path, const std::wstring& text);
    // The typed getters: the text at path parsed by parse (nullopt: a conversion failure
    // naming typeName), stored in *value and logged as show makes it.
    template <class Value, class Parse, class Show>
    HRESULT GetValue(BSTR path, Value* value, Parse parse, const char* typeName, const char* method,
                     Show show);
    // S_OK when a change may be made: the configuration is not merged and has a document.
    HRESULT CheckChangeable();
    // GetNode and GetNodes: under the record's lock, the nodes that path selects (every one, or
    // the first alone) are handed to handOut, whose result goes to *out. No document, an empty
    // path and a path that selects nothing are the call's errors.
    template <class Out, class HandOut>
    HRESULT HandOutNodes(BSTR path, Out** out, bool every, HandOut handOut);
    // Logs a getter's result; show makes its text, and only when a log writer is attached.
    template <class Show>
    void LogResult(const char* method, BSTR path, Show show);

    std::shared_ptr<CConfigurationXMLFile> record_;
    // Guarded by the record's lock: found again in the current tree after a reload.
    mutable xml::Node ownNode_;
    mutable unsigned ownGeneration_ = 0;
    std::atomic<bool> merged_{false};
};

}  // namespace ke::configuration
