// The exceptions thrown inside interface methods and caught at their boundary.
//
//   CException              a message                 -> 0x840E0002 at the boundary
//   CHrException            message + hr, error info already set -> hr unchanged
//   CQueryInterfaceException  + the iid asked for     -> hr unchanged
//   CHrUnhandledException   message + hr, error info not set yet -> hr, reported there
#pragma once

#include <exception>
#include <string>

#include "platform/com/guid.h"

namespace Zor {

class CException : public std::exception {
public:
    explicit CException(const char* message) : message_(message ? message : "") {}
    explicit CException(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

class CHrException : public CException {
public:
    CHrException(const char* message, HRESULT hr) : CException(message), hr_(hr) {}
    CHrException(std::string message, HRESULT hr) : CException(std::move(message)), hr_(hr) {}
    HRESULT GetHr() const noexcept { return hr_; }

private:
    HRESULT hr_;
};

class CQueryInterfaceException : public CHrException {
public:
    CQueryInterfaceException(const char* message, const IID* iid, HRESULT hr)
        : CHrException(message, hr), iid_(iid) {}
    const IID* GetIid() const noexcept { return iid_; }

private:
    const IID* iid_;
};

class CHrUnhandledException : public CException {
public:
    CHrUnhandledException(const char* message, HRESULT hr) : CException(message), hr_(hr) {}
    HRESULT GetHr() const noexcept { return hr_; }

private:
    HRESULT hr_;
};

}  // namespace Zor
