/*
 * Creates a uniquely named directory in the constructor, keeps its resolved path, and deletes the
 * tree in the destructor. The helpers take names relative to that path and do not create missing
 * subdirectories. Copying is ruled out because two owners would remove the same directory.
 */
#pragma once
/// A fresh directory per test under the system's temporary folder (or another one), removed with
/// all it holds.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace zentu::fakes {

class TempDirectory {
public:
    explicit TempDirectory(
        const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
        std::string pattern = (parent / "zentu-files-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        // Resolves symbolic links in the parent, so the path compares equal to other resolved
        // paths.
        path_ = std::filesystem::canonical(pattern);
    }
    ~TempDirectory() {
        std::error_code ignored;
        // A test may have taken away the directory's own write permission, which would block the
        // removal. Errors are swallowed because a destructor must not throw.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool exists(const std::string& name) const {
        std::error_code ignored;
        // Looks at the entry itself, so a dangling link counts as existing.
        return std::filesystem::exists(std::filesystem::symlink_status(path_ / name, ignored));
    }
    void make_read_only(const std::string& name) const { ::chmod((path_ / name).c_str(), 0444); }

private:
    std::filesystem::path path_;
};

}  // namespace zentu::fakes
