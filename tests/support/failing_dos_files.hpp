#pragma once
/// A decorator of the DOS file services for tests: fails the Nth call of a chosen kind with a
/// chosen answer (or makes the Nth write a short one), and records every call it forwards.

#include <algorithm>
#include <optional>
#include <vector>

#include "host/dos_files.hpp"

namespace zentu::fakes {

enum class DosCall {
    open,
    create,
    read,
    write,
    truncate,
    seek,
    close,
    device_info,
    set_raw_mode,
    identity,
    attributes,
    remove,
    rename,
    replace,
    same_file_system,
    find,
    current_directory,
};

class FailingDosFiles final : public host::DosFiles {
public:
    explicit FailingDosFiles(host::DosFiles& inner) : inner_(inner) {}

    /// The `nth` call (from 1) of `call` answers `status` instead of reaching the host.
    void fail(DosCall call, int nth, host::DosStatus status) {
        rules_.push_back({call, nth, status, std::nullopt});
    }
    /// The `nth` write hands only `bytes` to the host and reports that count.
    void accept_only(int nth, std::size_t bytes) {
        rules_.push_back({DosCall::write, nth, {}, bytes});
    }
    /// Every two paths lie on different file systems.
    bool other_file_system = false;
    std::vector<DosCall> calls;

    int count(DosCall call) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }

    host::DosResult<host::DosHandle> open(const host::DosPath& path,
                                          host::DosAccess access) override {
        if (auto failed = take(DosCall::open)) return {*failed};
        return inner_.open(path, access);
    }
    host::DosResult<host::DosHandle> create(const host::DosPath& path) override {
        if (auto failed = take(DosCall::create)) return {*failed};
        return inner_.create(path);
    }
    host::DosResult<std::size_t> read(host::DosHandle handle, std::span<char> buffer) override {
        if (auto failed = take(DosCall::read)) return {*failed};
        return inner_.read(handle, buffer);
    }
    /// A loan counts as a read, and fails like one.
    host::DosResult<std::optional<std::string_view>> read_lent(host::DosHandle handle,
                                                               std::size_t max_bytes) override {
        if (auto failed = take(DosCall::read)) return {*failed};
        return inner_.read_lent(handle, max_bytes);
    }
    /// Gathered pieces count as one write, and fail like one.
    host::DosResult<std::size_t> write_gathered(
        host::DosHandle handle, std::span<const std::string_view> pieces) override {
        const Rule* rule = match(DosCall::write);
        if (rule != nullptr && rule->accept_bytes) {
            std::vector<std::string_view> taken;
            std::size_t left = *rule->accept_bytes;
            for (const std::string_view piece : pieces) {
                taken.push_back(piece.substr(0, left));
                left -= taken.back().size();
            }
            return inner_.write_gathered(handle, taken);
        }
        if (rule != nullptr) return {rule->status};
        return inner_.write_gathered(handle, pieces);
    }
    host::DosResult<std::size_t> write(host::DosHandle handle, std::string_view bytes) override {
        const Rule* rule = match(DosCall::write);
        if (rule != nullptr && rule->accept_bytes) {
            const auto taken = inner_.write(handle, bytes.substr(0, *rule->accept_bytes));
            return {taken.status, taken.value};
        }
        if (rule != nullptr) return {rule->status};
        return inner_.write(handle, bytes);
    }
    host::DosStatus truncate(host::DosHandle handle) override {
        if (auto failed = take(DosCall::truncate)) return *failed;
        return inner_.truncate(handle);
    }
    host::DosResult<std::int64_t> seek(host::DosHandle handle, std::int64_t offset,
                                       SeekFrom from) override {
        if (auto failed = take(DosCall::seek)) return {*failed};
        return inner_.seek(handle, offset, from);
    }
    host::DosStatus close(host::DosHandle handle) override {
        if (auto failed = take(DosCall::close)) {
            inner_.close(handle);  // the handle goes back all the same
            return *failed;
        }
        return inner_.close(handle);
    }
    host::DosResult<host::DeviceInfo> device_info(host::DosHandle handle) override {
        if (auto failed = take(DosCall::device_info)) return {*failed};
        return inner_.device_info(handle);
    }
    host::DosStatus set_raw_mode(host::DosHandle handle) override {
        if (auto failed = take(DosCall::set_raw_mode)) return *failed;
        return inner_.set_raw_mode(handle);
    }
    host::DosResult<host::FileIdentity> identity(host::DosHandle handle) override {
        if (auto failed = take(DosCall::identity)) return {*failed};
        return inner_.identity(handle);
    }
    host::DosResult<host::FileAttributes> attributes(const host::DosPath& path) override {
        if (auto failed = take(DosCall::attributes)) return {*failed};
        return inner_.attributes(path);
    }
    host::DosResult<host::FileIdentity> identity(const host::DosPath& path) override {
        if (auto failed = take(DosCall::identity)) return {*failed};
        return inner_.identity(path);
    }
    host::DosStatus remove(const host::DosPath& path) override {
        if (auto failed = take(DosCall::remove)) return *failed;
        return inner_.remove(path);
    }
    host::DosStatus rename(const host::DosPath& old_path, const host::DosPath& new_path) override {
        if (auto failed = take(DosCall::rename)) return *failed;
        return inner_.rename(old_path, new_path);
    }
    host::DosStatus replace(const host::DosPath& old_path, const host::DosPath& new_path) override {
        if (auto failed = take(DosCall::replace)) return *failed;
        return inner_.replace(old_path, new_path);
    }
    host::DosResult<bool> same_file_system(const host::DosPath& a,
                                           const host::DosPath& b) override {
        if (auto failed = take(DosCall::same_file_system)) return {*failed};
        if (other_file_system) return {{}, false};
        return inner_.same_file_system(a, b);
    }
    host::DosResult<host::DirectoryEntry> find_first(const host::DosPath& pattern,
                                                     host::DosSearch& search) override {
        if (auto failed = take(DosCall::find)) return {*failed};
        return inner_.find_first(pattern, search);
    }
    host::DosResult<host::DirectoryEntry> find_next(host::DosSearch& search) override {
        if (auto failed = take(DosCall::find)) return {*failed};
        return inner_.find_next(search);
    }
    host::DosResult<std::string> current_directory(char drive) override {
        if (auto failed = take(DosCall::current_directory)) return {*failed};
        return inner_.current_directory(drive);
    }

private:
    struct Rule {
        DosCall call;
        int nth;
        host::DosStatus status;
        std::optional<std::size_t> accept_bytes;
    };

    const Rule* match(DosCall call) {
        calls.push_back(call);
        const int number = count(call);
        for (const auto& rule : rules_) {
            if (rule.call == call && rule.nth == number) return &rule;
        }
        return nullptr;
    }
    std::optional<host::DosStatus> take(DosCall call) {
        if (const Rule* rule = match(call)) return rule->status;
        return std::nullopt;
    }

    host::DosFiles& inner_;
    std::vector<Rule> rules_;
};

}  // namespace zentu::fakes
