// Optional desktop libraries (spell checking, notifications, the keyring)
// are opened with dlopen at their first use, so that the program's start
// neither loads nor relocates them; without the library the feature is off,
// as when it is not installed. A library, once open, stays open: the types
// it registered with GObject outlive any close.
#pragma once

#include <dlfcn.h>

namespace ui {

// The library of that soname from the system's library path, or nullptr.
inline void* OpenOnDemand(const char* soname) {
    return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

// Looks up one function of an open library into fn; false when it lacks it.
template <class F>
bool Resolve(void* lib, const char* name, F& fn) {
    fn = reinterpret_cast<F>(dlsym(lib, name));
    return fn != nullptr;
}

}  // namespace ui
