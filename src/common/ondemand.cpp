/*
 * Wraps dlopen and dlsym; RTLD_NOW makes a library with unresolved symbols fail at opening.
 */
#include "common/ondemand.h"

#include <dlfcn.h>

namespace common {

void* OpenOnDemand(const char* soname) {
    return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

void* FindFunction(void* lib, const char* name) {
    return lib ? dlsym(lib, name) : nullptr;
}

}  // namespace common
