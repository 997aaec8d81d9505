// Sets (or unsets) an environment variable for the life of the object and
// restores the previous state afterwards.
#pragma once

#include <optional>
#include <string>

namespace vxtest {

class ScopedEnv {
public:
    // value nullopt unsets the variable.
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace vxtest
