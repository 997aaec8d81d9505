#include "ui/exception.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace ui {
namespace {

std::mutex gHandlerMutex;
ExceptionHandler gHandler;

}  // namespace

void SetExceptionHandler(ExceptionHandler handler) {
    std::lock_guard<std::mutex> lock(gHandlerMutex);
    gHandler = std::move(handler);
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
        handler = gHandler;
    }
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
