#pragma once
/// DOS file services kept inside one host directory, for running the dialogue on names nobody
/// chose: drive C:'s root and current directory are that directory, every other drive is
/// missing, no component climbs out of it (no "..", no "/" inside a component), and the console
/// device is NUL, so that nothing waits for a terminal.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/dos/dos_files.hpp"
#include "host/dos/dos_names.hpp"
#include "support/forwarding_dos_files.hpp"

namespace zentu::fuzz {

class JailedDosFiles final : public fakes::ForwardingDosFiles {
public:
    /// `inner` resolves from the host root; `jail` is an absolute host directory.
    JailedDosFiles(host::DosFiles& inner, const std::string& jail) : ForwardingDosFiles(inner) {
        std::string_view rest = jail;
        while (!rest.empty()) {
            const auto slash = rest.find('/');
            if (slash != 0) jail_.emplace_back(rest.substr(0, slash));
            if (slash == std::string_view::npos) break;
            rest.remove_prefix(slash + 1);
        }
    }

    host::DosResult<host::DosHandle> open(const host::DosPath& path,
                                          host::DosAccess access) override {
        auto jailed = inside(path);
        if (!jailed.ok()) return {jailed.status};
        return inner().open(jailed.value, access);
    }
    host::DosResult<host::DosHandle> create(
        const host::DosPath& path, std::optional<host::DosHandle> permissions_from = {}) override {
        auto jailed = inside(path);
        if (!jailed.ok()) return {jailed.status};
        return inner().create(jailed.value, permissions_from);
    }
    host::DosResult<host::FileAttributes> attributes(const host::DosPath& path) override {
        auto jailed = inside(path);
        if (!jailed.ok()) return {jailed.status};
        return inner().attributes(jailed.value);
    }
    using ForwardingDosFiles::identity;  // of a handle, passed on as it came
    host::DosResult<host::FileIdentity> identity(const host::DosPath& path) override {
        auto jailed = inside(path);
        if (!jailed.ok()) return {jailed.status};
        return inner().identity(jailed.value);
    }
    host::DosStatus remove(const host::DosPath& path) override {
        auto jailed = inside(path);
        if (!jailed.ok()) return jailed.status;
        return inner().remove(jailed.value);
    }
    host::DosStatus rename(const host::DosPath& old_path, const host::DosPath& new_path) override {
        return both_inside(old_path, new_path, &host::DosFiles::rename);
    }
    host::DosStatus replace(const host::DosPath& old_path, const host::DosPath& new_path) override {
        return both_inside(old_path, new_path, &host::DosFiles::replace);
    }
    host::DosResult<bool> same_file_system(const host::DosPath& a,
                                           const host::DosPath& b) override {
        auto a_jailed = inside(a);
        if (!a_jailed.ok()) return {a_jailed.status};
        auto b_jailed = inside(b);
        if (!b_jailed.ok()) return {b_jailed.status};
        return inner().same_file_system(a_jailed.value, b_jailed.value);
    }
    host::DosResult<host::DirectoryEntry> find_first(const host::DosPath& pattern,
                                                     host::DosSearch& search) override {
        auto jailed = inside(pattern);
        if (!jailed.ok()) return {jailed.status};
        search_pattern_ = pattern;
        return outside(inner().find_first(jailed.value, search));
    }
    host::DosResult<host::DirectoryEntry> find_next(host::DosSearch& search) override {
        return outside(inner().find_next(search));
    }
    host::DosResult<std::string> current_directory(char drive) override {
        if (drive != 'C') return {host::DosStatus::failure(host::DosCode::invalid_drive)};
        return {{}, "\\"};
    }

private:
    /// The host path of `path` inside the jail, or the answer of a path that would leave it.
    /// A name change of two paths, both kept inside the jail.
    host::DosStatus both_inside(const host::DosPath& old_path, const host::DosPath& new_path,
                                host::DosStatus (host::DosFiles::*change)(const host::DosPath&,
                                                                          const host::DosPath&)) {
        auto old_jailed = inside(old_path);
        if (!old_jailed.ok()) return old_jailed.status;
        auto new_jailed = inside(new_path);
        if (!new_jailed.ok()) return new_jailed.status;
        return (inner().*change)(old_jailed.value, new_jailed.value);
    }

    host::DosResult<host::DosPath> inside(const host::DosPath& path) const {
        if (path.drive != 'C') return {host::DosStatus::failure(host::DosCode::path_not_found)};
        host::DosPath jailed{'C', true, jail_};
        for (const std::string& component : path.components) {
            if (component == "." || component == ".." || component.find('/') != std::string::npos) {
                return {host::DosStatus::failure(host::DosCode::path_not_found)};
            }
            jailed.components.push_back(component);
        }
        if (!path.components.empty() &&
            host::dos_device_of(path.components.back()) == host::DosDevice::con) {
            jailed.components.back() = "NUL";
        }
        return {{}, std::move(jailed)};
    }
    /// A found entry's path as the caller's pattern spelled it.
    host::DosResult<host::DirectoryEntry> outside(host::DosResult<host::DirectoryEntry> found) {
        if (found.ok()) {
            host::DosPath path = search_pattern_;
            if (!path.components.empty()) {
                path.components.back() = found.value.path.components.back();
            }
            found.value.path = std::move(path);
        }
        return found;
    }

    std::vector<std::string> jail_;
    host::DosPath search_pattern_;
};

}  // namespace zentu::fuzz
