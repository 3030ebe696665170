// What the host feature doubles share: the interfaces a test told them to leave out, the
// results it told a call to give, and the record of every call they received. One record
// serves all the objects of one feature; it is safe to use from several threads.
#pragma once

#include <map>
#include <memory>
#include <new>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/atl/com_object.h"
#include "platform/atl/com_ptr.h"

// The boundary of the doubles' interface methods: they report out of memory and nothing else
// of their own.
#define KE_HOST_CATCH_RETURN()      \
    catch (const std::bad_alloc&) { \
        return E_OUTOFMEMORY;       \
    }                               \
    catch (...) {                   \
        return E_UNEXPECTED;        \
    }

namespace ke::host {

class CFeatureDouble {
public:
    // An interface left out is refused by QueryInterface on every object of the feature.
    void LeaveOut(REFIID iid);
    void Offer(REFIID iid);
    bool Offers(REFIID iid) const;

    // The named call (a method name, as the record shows it before any argument) returns hr
    // from now on, until Succeed.
    void Fail(const std::string& call, HRESULT hr);
    void Succeed(const std::string& call);

    // Records "<call>" or "<call>(<argument>)" and returns the result the call was told to
    // give, S_OK when none.
    HRESULT Enter(const std::string& call, const std::string& argument = {});
    HRESULT Enter(const std::string& call, const std::wstring& argument);

    std::vector<std::string> Calls() const;
    // How often the named call was made, whatever its argument.
    int CallCount(const std::string& call) const;

private:
    struct IidLess {
        bool operator()(const IID& a, const IID& b) const noexcept;
    };

    mutable std::mutex mutex_;
    std::set<IID, IidLess> leftOut_;
    std::map<std::string, HRESULT> results_;
    std::vector<std::string> calls_;
};

// The start of a getter of a double: E_POINTER for a null out pointer; otherwise the out
// pointer is cleared and the call recorded, and its configured result returned.
template <class Out>
HRESULT EnterGetter(CFeatureDouble& calls, const char* call, Out* out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return calls.Enter(call);
}

// A copy of a text for a BSTR out pointer, `result` when it was made.
HRESULT CopyText(const std::wstring& text, BSTR* out, HRESULT result = S_OK);

// A new object of a double's feature in `object`, sharing the feature's state.
template <class Object, class State>
HRESULT CreateSharing(const std::shared_ptr<State>& state, CComPtr<CComObject<Object>>& object) {
    const HRESULT hr = ke::atl::CreateObject<Object>(object);
    if (SUCCEEDED(hr))
        object->SetState(state);
    return hr;
}

// A new object of a double's feature, sharing its state, handed out as Interface through
// `out` (typed as the getter's out pointer); `result` when it was made.
template <class Object, class Interface, class State, class Out>
HRESULT HandOutNew(const std::shared_ptr<State>& state, Out** out, HRESULT result) {
    CComPtr<CComObject<Object>> object;
    const HRESULT hr = CreateSharing(state, object);
    if (FAILED(hr))
        return hr;
    Interface* handed = object;
    handed->AddRef();
    *out = handed;
    return result;
}

// The part every object behind a feature double has: the state it shares with the feature
// (whose `calls` record is the object's Double()), and the getters that hand out the next
// object of the feature.
template <class State>
class CFeatureObject {
public:
    void SetState(std::shared_ptr<State> state) { state_ = std::move(state); }
    CFeatureDouble& Double() noexcept { return state_->calls; }

protected:
    ~CFeatureObject() = default;

    // A getter recorded as `call` that hands out a new Object as Interface, with the result
    // the test gave the call.
    template <class Object, class Interface, class Out>
    HRESULT GetNew(const char* call, Out** out) {
        const HRESULT hr = EnterGetter(Double(), call, out);
        return FAILED(hr) ? hr : HandOutNew<Object, Interface>(state_, out, hr);
    }

    std::shared_ptr<State> state_;
};

// A COM_INTERFACE_ENTRY_FUNC function for an interface of a double that a test may leave out.
template <class Object, class I>
HRESULT OfferUnlessLeftOut(Object* self, REFIID iid, void** ppv) {
    if (!self->Double().Offers(iid))
        return E_NOINTERFACE;
    I* pointer = static_cast<I*>(self);
    pointer->AddRef();
    *ppv = pointer;
    return S_OK;
}

}  // namespace ke::host
