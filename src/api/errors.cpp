#include "api/errors.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <typeinfo>

namespace api {

std::string ExceptionClassName(const std::exception& e) {
    if (auto* own = dynamic_cast<const EVxError*>(&e)) return own->ClassName();
    const char* mangled = typeid(e).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

std::string SysErrorMessage(int err) {
    char buf[256];
    // GNU strerror_r returns a pointer that may or may not be buf.
    return std::string(strerror_r(err, buf, sizeof buf));
}

}  // namespace api
