/*
 * Keeps one process-wide handler and its owner key under a mutex, and passes escaped exceptions to
 * it. The two text helpers rethrow the exception they are given, because its type and message can
 * be read only while it is being caught.
 */
#include "ui/exception.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <typeinfo>
#include <utility>

namespace ui {
namespace {

std::mutex gHandlerMutex;
ExceptionHandler gHandler;
const void* gHandlerOwner = nullptr;

}  // namespace

void SetExceptionHandler(ExceptionHandler handler, const void* owner) {
    std::lock_guard<std::mutex> lock(gHandlerMutex);
    gHandler = std::move(handler);
    // Tests gHandler because handler has been moved from. An empty handler leaves no owner behind.
    gHandlerOwner = gHandler ? owner : nullptr;
}

void RemoveExceptionHandler(const void* owner) {
    // Declared before the guard, so it is destroyed after the unlock.
    ExceptionHandler old;  // destroyed outside the lock
    std::lock_guard<std::mutex> lock(gHandlerMutex);
    if (gHandlerOwner != owner) return;
    old = std::move(gHandler);
    gHandler = nullptr;
    gHandlerOwner = nullptr;
}

std::string ExceptionClassName(std::exception_ptr e) {
    if (!e) return {};
    try {
        std::rethrow_exception(e);
    } catch (...) {
        const std::type_info* t = abi::__cxa_current_exception_type();
        if (!t) return "unknown";
        int status = 0;
        char* name = abi::__cxa_demangle(t->name(), nullptr, nullptr, &status);
        // If demangling fails, the raw name is used, such as "St13runtime_error".
        std::string out = (status == 0 && name) ? name : t->name();
        std::free(name);
        return out;
    }
}

std::string ExceptionText(std::exception_ptr e) {
    if (!e) return {};
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "unknown exception";
    }
}

void HandleException(std::exception_ptr e) noexcept {
    ExceptionHandler handler;
    {
        std::lock_guard<std::mutex> lock(gHandlerMutex);
        // Calling a copy without the lock lets the handler replace or remove itself without
        // deadlock.
        handler = gHandler;
    }
    // Also covers the default branch, where building the text can throw.
    try {
        if (handler) {
            handler(e);
            return;
        }
        std::fprintf(stderr, "vandrilex: unhandled exception: %s\n", ExceptionText(e).c_str());
    } catch (...) {
        std::fprintf(stderr, "vandrilex: exception in the exception handler\n");
    }
}

}  // namespace ui
