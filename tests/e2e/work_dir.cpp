/*
 * Creates a uniquely named directory on construction and deletes the whole tree on destruction.
 * The other operations reach it through the path kept by the constructor, and those that take a
 * name resolve it below that directory with `path_of`.
 */
#include "work_dir.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace zentu::e2e {

WorkDir::WorkDir() {
    const char* directory = std::getenv("TMPDIR");
    std::string pattern = std::string(directory != nullptr ? directory : "/tmp") + "/zentu-XXXXXX";
    // mkdtemp replaces the six X's in place, so `pattern` holds the real name only once this call
    // has succeeded.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

WorkDir::~WorkDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string WorkDir::path_of(std::string_view name) const {
    return path_ + "/" + std::string(name);
}

void WorkDir::write(std::string_view name, std::string_view contents) const {
    std::ofstream file(path_of(name), std::ios::binary | std::ios::trunc);
    file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!file) throw std::runtime_error("cannot write " + path_of(name));
}

std::string WorkDir::read(std::string_view name) const {
    std::ifstream file(path_of(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool WorkDir::exists(std::string_view name) const {
    std::error_code ignored;
    // symlink_status does not follow a link, so a dangling one still counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path_of(name), ignored));
}

std::vector<std::string> WorkDir::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace zentu::e2e
