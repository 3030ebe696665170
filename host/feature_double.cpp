/*
 * Keeps the refused interfaces, the forced results and the call record under one mutex, so a test
 * can change them while other threads make calls. Enter records a call before looking up its
 * result, which means a call told to fail is still counted.
 */
#include "host/feature_double.h"

#include <cstring>

#include "platform/com/runtime.h"
#include "platform/win32/codepage.h"

namespace ke::host {

// The set needs only a consistent strict order, so comparing raw bytes is enough.
bool CFeatureDouble::IidLess::operator()(const IID& a, const IID& b) const noexcept {
    return std::memcmp(&a, &b, sizeof(IID)) < 0;
}

void CFeatureDouble::LeaveOut(REFIID iid) {
    std::lock_guard lock(mutex_);
    leftOut_.insert(iid);
}

void CFeatureDouble::Offer(REFIID iid) {
    std::lock_guard lock(mutex_);
    leftOut_.erase(iid);
}

bool CFeatureDouble::Offers(REFIID iid) const {
    std::lock_guard lock(mutex_);
    return !leftOut_.contains(iid);
}

void CFeatureDouble::Fail(const std::string& call, HRESULT hr) {
    std::lock_guard lock(mutex_);
    results_[call] = hr;
}

void CFeatureDouble::Succeed(const std::string& call) {
    std::lock_guard lock(mutex_);
    results_.erase(call);
}

HRESULT CFeatureDouble::Enter(const std::string& call, const std::string& argument) {
    std::string line = call;
    if (!argument.empty())
        line += "(" + argument + ")";
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(line));
    // Looked up by the bare name, so a forced result applies whatever the argument.
    auto it = results_.find(call);
    return it == results_.end() ? S_OK : it->second;
}

HRESULT CFeatureDouble::Enter(const std::string& call, const std::wstring& argument) {
    return Enter(call, win32::WideToUtf8(argument));
}

HRESULT CopyText(const std::wstring& text, BSTR* out, HRESULT result) {
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    // An empty text still yields a non-null BSTR, so null means the allocation failed.
    return *out ? result : E_OUTOFMEMORY;
}

std::vector<std::string> CFeatureDouble::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

int CFeatureDouble::CallCount(const std::string& call) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    // The opening bracket keeps longer names apart: "Name" matches "Name(x)" but not
    // "NameList(x)".
    for (const std::string& line : calls_)
        if (line == call || line.starts_with(call + "("))
            ++count;
    return count;
}

}  // namespace ke::host
