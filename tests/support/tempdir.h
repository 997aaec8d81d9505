// A temporary directory that is removed with everything in it on destruction.
#pragma once

#include <string>

namespace vxtest {

class TempDir {
public:
    // Creates <TMPDIR or /tmp>/<prefix>XXXXXX; throws std::runtime_error on failure.
    explicit TempDir(const std::string& prefix = "vx-test-");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Without a trailing "/".
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Writes bytes to File(name) and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

}  // namespace vxtest
