/*
 * Copies the current locale's name before switching, because a later setlocale call may overwrite
 * the string it returned.
 */
#include "support/scopedlocale.h"

#include <clocale>

namespace vxtest {

ScopedLocale::ScopedLocale(const char* name) {
    if (const char* current = std::setlocale(LC_ALL, nullptr)) old_ = current;
    active_ = std::setlocale(LC_ALL, name) != nullptr;
}

ScopedLocale::~ScopedLocale() {
    if (active_) std::setlocale(LC_ALL, old_.empty() ? "C" : old_.c_str());
}

}  // namespace vxtest
