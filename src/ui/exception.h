// The application-wide exception handler.
//
// Every GTK callback, timer, queued call and thread completion of this layer
// runs user code inside a try block and hands whatever escapes to
// HandleException(), so that no C++ exception ever unwinds through GTK's C
// frames. Application installs a handler; until then the exception's text is
// written to stderr.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace ui {

using ExceptionHandler = std::function<void(std::exception_ptr)>;

// Replaces the handler (an empty function restores the stderr default).
// owner is only a key for RemoveExceptionHandler.
void SetExceptionHandler(ExceptionHandler handler, const void* owner = nullptr);
// Restores the default when the current handler was set by owner.
void RemoveExceptionHandler(const void* owner);

// Hands e to the handler. Never throws: an exception thrown by the handler
// itself is written to stderr.
void HandleException(std::exception_ptr e) noexcept;

// Text of an exception for messages: what() of a std::exception, else a
// generic text.
std::string ExceptionText(std::exception_ptr e);
// The exception's type name, demangled ("std::runtime_error").
std::string ExceptionClassName(std::exception_ptr e);

// Runs fn and hands any exception to HandleException. For trampolines.
template <typename Fn>
void Guarded(Fn&& fn) noexcept {
    try {
        fn();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

}  // namespace ui
