// Switches the process's C locale (setlocale LC_ALL) for the life of the
// object and restores the previous one afterwards. Used to run readers and
// writers under a locale whose decimal separator is a comma, as gtk_init sets
// it from the environment.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace vxtest {

// A Bulgarian locale: LC_NUMERIC writes 3,5 and groups digits.
inline constexpr const char* kCommaLocale = "bg_BG.UTF-8";

class ScopedLocale {
public:
    explicit ScopedLocale(const char* name = kCommaLocale);
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    // False when the locale is not installed (the process locale is unchanged).
    bool Active() const { return active_; }

private:
    std::string old_;
    bool active_ = false;
};

}  // namespace vxtest

// Skips the current test when the comma locale is missing (on Debian:
// apt-get install locales, "bg_BG.UTF-8 UTF-8" in /etc/locale.gen, locale-gen).
#define VX_REQUIRE_COMMA_LOCALE(scoped)               \
    if (!(scoped).Active())                           \
    GTEST_SKIP() << "locale " << vxtest::kCommaLocale \
                 << " is not installed (locale-gen it to run this test)"
