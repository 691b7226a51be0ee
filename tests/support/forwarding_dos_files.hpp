#pragma once
/// The base of the DOS file services' decorators in the tests: every call passes to the wrapped
/// services as it came, so that a decorator overrides only the calls it changes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/dos/dos_files.hpp"

namespace zentu::fakes {

class ForwardingDosFiles : public host::DosFiles {
public:
    explicit ForwardingDosFiles(host::DosFiles& inner) : inner_(inner) {}

    host::DosResult<host::DosHandle> open(const host::DosPath& path,
                                          host::DosAccess access) override {
        return inner_.open(path, access);
    }
    host::DosResult<host::DosHandle> create(
        const host::DosPath& path, std::optional<host::DosHandle> permissions_from = {}) override {
        return inner_.create(path, permissions_from);
    }
    host::DosResult<std::size_t> read(host::DosHandle handle, std::span<char> buffer) override {
        return inner_.read(handle, buffer);
    }
    host::DosResult<std::optional<std::string_view>> read_lent(host::DosHandle handle,
                                                               std::size_t max_bytes) override {
        return inner_.read_lent(handle, max_bytes);
    }
    host::DosResult<std::size_t> write(host::DosHandle handle, std::string_view bytes) override {
        return inner_.write(handle, bytes);
    }
    host::DosResult<std::size_t> write_gathered(host::DosHandle handle,
                                                std::span<const std::string_view> pieces) override {
        return inner_.write_gathered(handle, pieces);
    }
    host::DosStatus truncate(host::DosHandle handle) override { return inner_.truncate(handle); }
    host::DosResult<std::int64_t> seek(host::DosHandle handle, std::int64_t offset,
                                       SeekFrom from) override {
        return inner_.seek(handle, offset, from);
    }
    host::DosStatus close(host::DosHandle handle) override { return inner_.close(handle); }
    host::DosResult<host::FileIdentity> identity(host::DosHandle handle) override {
        return inner_.identity(handle);
    }
    host::DosResult<host::DeviceInfo> device_info(host::DosHandle handle) override {
        return inner_.device_info(handle);
    }
    host::DosStatus set_raw_mode(host::DosHandle handle) override {
        return inner_.set_raw_mode(handle);
    }
    host::DosResult<host::FileAttributes> attributes(const host::DosPath& path) override {
        return inner_.attributes(path);
    }
    host::DosResult<host::FileIdentity> identity(const host::DosPath& path) override {
        return inner_.identity(path);
    }
    host::DosResult<std::string> current_directory(char drive) override {
        return inner_.current_directory(drive);
    }
    host::DosResult<host::DirectoryEntry> find_first(const host::DosPath& pattern,
                                                     host::DosSearch& search) override {
        return inner_.find_first(pattern, search);
    }
    host::DosResult<host::DirectoryEntry> find_next(host::DosSearch& search) override {
        return inner_.find_next(search);
    }
    host::DosStatus remove(const host::DosPath& path) override { return inner_.remove(path); }
    host::DosStatus rename(const host::DosPath& old_path, const host::DosPath& new_path) override {
        return inner_.rename(old_path, new_path);
    }
    host::DosStatus replace(const host::DosPath& old_path, const host::DosPath& new_path) override {
        return inner_.replace(old_path, new_path);
    }
    host::DosResult<bool> same_file_system(const host::DosPath& a,
                                           const host::DosPath& b) override {
        return inner_.same_file_system(a, b);
    }

protected:
    /// The services every call passes to.
    host::DosFiles& inner() const { return inner_; }

private:
    host::DosFiles& inner_;
};

}  // namespace zentu::fakes
