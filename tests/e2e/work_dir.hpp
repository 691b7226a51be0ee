#pragma once
/// A fresh temporary directory for one run of the program, removed again with its contents.

#include <string>
#include <string_view>
#include <vector>

namespace zentu::e2e {

class WorkDir {
public:
    WorkDir();
    ~WorkDir();
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    const std::string& path() const { return path_; }
    /// The host path of `name` inside the directory.
    std::string path_of(std::string_view name) const;
    void write(std::string_view name, std::string_view contents) const;
    /// The bytes of `name`; empty when it cannot be read.
    std::string read(std::string_view name) const;
    bool exists(std::string_view name) const;
    /// The names of the directory's entries, sorted.
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

}  // namespace zentu::e2e
