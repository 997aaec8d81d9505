// Optional libraries (libcurl, spell checking, notifications, the keyring)
// are opened with dlopen at their first use, so that the program's start
// neither loads nor relocates them; without the library the feature is off,
// as when it is not installed. A library, once open, stays open: the types
// it registered with GObject and the handles it gave out outlive any close.
#pragma once

namespace common {

// The library of that soname from the system's library path, or nullptr.
// By soname only, so it is the one the loader would have found at start.
void* OpenOnDemand(const char* soname);

// The address of the function called name in an open library, or nullptr.
void* FindFunction(void* lib, const char* name);

// Looks up one function of an open library into fn; false when it lacks it.
template <class F>
bool Resolve(void* lib, const char* name, F& fn) {
    fn = reinterpret_cast<F>(FindFunction(lib, name));
    return fn != nullptr;
}

}  // namespace common
