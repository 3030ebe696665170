// A diagnostic log stand-in for tests: answers IKeDiagnosticLog, IKeDiagnosticLogWrite and
// IKeDiagnosticLog3, and records each structured write as one line
// "<method> <level> <source> <name> [<value>] <text>".
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "tests/ke_common/without_dispatch.h"
#include "typelib/diagnostic_log.h"

namespace ke::test {

class FakeLog final : public IKeDiagnosticLogWrite,
                      public WithoutDispatch<IKeDiagnosticLog, IKeDiagnosticLog3> {
public:
    // Returns a copy taken under the lock, so a test can walk through it while other threads go on
    // writing.
    std::vector<std::string> Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    ULONG RefCount() const { return refs_.load(); }

    // IUnknown (one identity for both interfaces).
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // Each base has its own address inside the object, so the cast must name the interface
        // asked for before the pointer goes into the void**. IUnknown gets the same pointer every
        // time, as COM identity requires.
        if (iid == IID_IUnknown || iid == IID_IKeDiagnosticLogWrite)
            *ppv = static_cast<IKeDiagnosticLogWrite*>(this);
        else if (iid == IID_IKeDiagnosticLog || iid == IID_IDispatch)
            *ppv = static_cast<IKeDiagnosticLog*>(this);
        else if (iid == IID_IKeDiagnosticLog3 && answerLog3)
            *ppv = static_cast<IKeDiagnosticLog3*>(this);
        else
            return E_NOINTERFACE;
        // Reached only on success; a refused interface leaves *ppv null and the count unchanged.
        AddRef();
        return S_OK;
    }
    // The count starts at 0, not 1, so a RefCount of 0 means that every reference taken was given
    // back.
    STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
    STDMETHOD_(ULONG, Release)() override { return --refs_; }  // lives on the test's stack

    // IKeDiagnosticLogWrite
    STDMETHOD(WriteDefaultBytes)(LONG, LONG, LONG, LONG, const BYTE*, LONG) override {
        return S_OK;
    }
    STDMETHOD(GetRecord)(void**) override { return E_NOTIMPL; }

    // IKeDiagnosticLog
    STDMETHOD(Open)(BSTR) override { return S_OK; }
    STDMETHOD(Close)() override { return S_OK; }

    // IKeDiagnosticLog3
    STDMETHOD(LogText)(LONG level, LONG source, const char* name, const char* text) override {
        return Record("LogText", level, source, name, nullptr, text);
    }
    STDMETHOD(LogValue)
    (LONG level, LONG source, const char* name, LONG value, const char* text) override {
        return Record("LogValue", level, source, name, &value, text);
    }
    STDMETHOD(LogScope)
    (LONG level, LONG source, const char* name, LONG leave, const char* text) override {
        return Record("LogScope", level, source, name, &leave, text);
    }
    // Accepted but not recorded, so byte writes do not show up in Lines().
    STDMETHOD(LogBytes)(LONG, LONG, const char*, const BYTE*, LONG, const char*) override {
        return S_OK;
    }
    STDMETHOD(LogBytesValue)
    (LONG, LONG, const char*, LONG, const BYTE*, LONG, const char*) override { return S_OK; }
    STDMETHOD(get_LevelMask)(LONG*) override { return E_NOTIMPL; }
    STDMETHOD(put_LevelMask)(LONG) override { return E_NOTIMPL; }
    STDMETHOD(ForwardWriterCall5)(LONG) override { return E_NOTIMPL; }
    STDMETHOD(ForwardWriterCall6)(LONG) override { return E_NOTIMPL; }

    bool answerLog3 = true;
    // Off, the lines are only counted: a host whose log keeps every line of a long benchmark
    // would measure its own memory growth.
    bool keepLines = true;
    long LineCount() const { return count_.load(); }

private:
    HRESULT Record(const char* method, LONG level, LONG source, const char* name, const LONG* value,
                   const char* text) {
        ++count_;
        if (!keepLines)
            return S_OK;
        std::string line = std::string(method) + " " + std::to_string(level) + " " +
                           std::to_string(source) + " " + (name ? name : "<null>");
        if (value)
            line += " " + std::to_string(*value);
        line += std::string(" ") + (text ? text : "<null>");
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        return S_OK;
    }

    std::atomic<ULONG> refs_{0};
    std::atomic<long> count_{0};
    // Mutable so that the const Lines() can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace ke::test
