// Exceptions raised by the client's helpers. Service calls never raise on
// network or protocol failures; these are for local faults (an unreadable
// file, a refused request body) that callers report with the class name.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace api {

class EVxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    virtual const char* ClassName() const noexcept { return "Exception"; }
};

// A file could not be opened.
class EFOpenError : public EVxError {
public:
    using EVxError::EVxError;
    const char* ClassName() const noexcept override { return "EFOpenError"; }
};

// A file was opened but could not be read or written whole.
class EInOutError : public EVxError {
public:
    using EVxError::EVxError;
    const char* ClassName() const noexcept override { return "EInOutError"; }
};

// The class name to show beside an exception's message: ours report their own,
// anything else gives its demangled C++ type name.
std::string ExceptionClassName(const std::exception& e);

// "<message of errno>" as the C library words it.
std::string SysErrorMessage(int err);

}  // namespace api
