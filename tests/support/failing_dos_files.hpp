#pragma once
/// A decorator of the DOS file services for tests: fails the Nth call of a chosen kind with a
/// chosen answer, with the answer the POSIX host gives for a host error (errno), or with a write
/// cut short; records every call it forwards, with the caller's context, and the handles it
/// leaves open.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/dos/dos_files.hpp"
#include "host/dos/file_calls.hpp"
#include "support/forwarding_dos_files.hpp"

namespace zentu::fakes {

/// A failure of the host beneath one call: an error number, or a write the host takes only part
/// of (half the bytes) or nothing of.
struct HostFault {
    enum class Kind { error_number, short_write, zero_write };
    Kind kind = Kind::error_number;
    int error_number = 0;

    static HostFault of_errno(int number) { return {Kind::error_number, number}; }
    static HostFault short_write() { return {Kind::short_write, 0}; }
    static HostFault zero_write() { return {Kind::zero_write, 0}; }

    std::string name() const {
        if (kind == Kind::short_write) return "short write";
        if (kind == Kind::zero_write) return "write of 0";
        const char* known = strerrorname_np(error_number);
        return known != nullptr ? known : std::to_string(error_number);
    }
};

/// What the host call underneath a DOS call is, for the error number's meaning.
inline host::HostCall host_call_of(DosCall call) {
    switch (call) {
        case DosCall::open:
            return host::HostCall::open;
        case DosCall::create:
            return host::HostCall::create;
        case DosCall::attributes:
        case DosCall::remove:
        case DosCall::rename:
        case DosCall::replace:
        case DosCall::same_file_system:
        case DosCall::find:
        case DosCall::current_directory:
            return host::HostCall::name;
        case DosCall::write:
        case DosCall::truncate:
        case DosCall::close:
            return host::HostCall::write_out;
        default:
            return host::HostCall::transfer;
    }
}

class FailingDosFiles final : public ForwardingDosFiles {
public:
    using ForwardingDosFiles::ForwardingDosFiles;

    /// The `nth` call (from 1) of `call` answers `status` instead of reaching the host.
    void fail(DosCall call, int nth, host::DosStatus status) {
        rules_.push_back({call, nth, status, std::nullopt, std::nullopt});
    }
    /// The `nth` write hands only `bytes` to the host and reports that count.
    void accept_only(int nth, std::size_t bytes) {
        rules_.push_back({DosCall::write, nth, {}, bytes, std::nullopt});
    }
    /// The `nth` call of `call` meets `fault` in the host and answers as the POSIX host does: an
    /// interrupted call is retried there (it goes through), every other error number is its DOS
    /// answer for that call (a full disk under a write is "Disk full" (39)).
    void inject(DosCall call, int nth, HostFault fault) {
        rules_.push_back({call, nth, {}, std::nullopt, fault});
    }

    /// Every two paths lie on different file systems.
    bool other_file_system = false;
    std::vector<DosCall> calls;
    /// What the caller was doing at each call (whatever `context` held then).
    std::vector<std::string> contexts;
    std::string context;
    /// Called with each call before it is recorded and before it reaches the host.
    std::function<void(DosCall)> on_call;

    int count(DosCall call) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
    /// The handles that open and create gave out and no close has taken back.
    const std::set<host::DosHandle>& open_handles() const { return open_handles_; }

    host::DosResult<host::DosHandle> open(const host::DosPath& path,
                                          host::DosAccess access) override {
        return opened(ForwardingDosFiles::open(path, access));
    }
    host::DosResult<host::DosHandle> create(
        const host::DosPath& path, std::optional<host::DosHandle> permissions_from = {}) override {
        return opened(ForwardingDosFiles::create(path, permissions_from));
    }
    /// Gathered pieces count as one write, and fail like one.
    host::DosResult<std::size_t> write_gathered(host::DosHandle handle,
                                                std::span<const std::string_view> pieces) override {
        const Rule* rule = match(DosCall::write);
        std::size_t total = 0;
        for (const std::string_view piece : pieces) total += piece.size();
        if (const auto accepted = rule != nullptr ? accepted_bytes(*rule, total) : std::nullopt) {
            std::vector<std::string_view> taken;
            std::size_t left = *accepted;
            for (const std::string_view piece : pieces) {
                taken.push_back(piece.substr(0, left));
                left -= taken.back().size();
            }
            return inner().write_gathered(handle, taken);
        }
        if (const auto failed = rule != nullptr ? answer_of(*rule) : std::nullopt) {
            return {*failed};
        }
        return inner().write_gathered(handle, pieces);
    }
    host::DosResult<std::size_t> write(host::DosHandle handle, std::string_view bytes) override {
        const Rule* rule = match(DosCall::write);
        if (const auto accepted =
                rule != nullptr ? accepted_bytes(*rule, bytes.size()) : std::nullopt) {
            const auto taken = inner().write(handle, bytes.substr(0, *accepted));
            return {taken.status, taken.value};
        }
        if (const auto failed = rule != nullptr ? answer_of(*rule) : std::nullopt) {
            return {*failed};
        }
        return inner().write(handle, bytes);
    }
    host::DosStatus close(host::DosHandle handle) override {
        open_handles_.erase(handle);
        if (auto failed = take(DosCall::close)) {
            inner().close(handle);  // the handle goes back all the same
            return *failed;
        }
        return inner().close(handle);
    }
    host::DosResult<bool> same_file_system(const host::DosPath& a,
                                           const host::DosPath& b) override {
        if (auto failed = take(DosCall::same_file_system)) return {*failed};
        if (other_file_system) return {{}, false};
        return inner().same_file_system(a, b);
    }

private:
    struct Rule {
        DosCall call;
        int nth;
        host::DosStatus status;
        std::optional<std::size_t> accept_bytes;
        std::optional<HostFault> fault;
    };

    const Rule* match(DosCall call) {
        if (on_call) on_call(call);
        calls.push_back(call);
        contexts.push_back(context);
        const int number = count(call);
        for (const auto& rule : rules_) {
            if (rule.call == call && rule.nth == number) return &rule;
        }
        return nullptr;
    }
    /// The answer of a rule that fails its call; none when the call goes through to the host.
    static std::optional<host::DosStatus> answer_of(const Rule& rule) {
        if (!rule.fault) return rule.status;
        if (rule.fault->kind != HostFault::Kind::error_number) return std::nullopt;
        if (rule.fault->error_number == EINTR) return std::nullopt;
        return host::dos_status_of_errno(rule.fault->error_number, host_call_of(rule.call));
    }
    /// How many of `size` bytes a write rule lets through, when it cuts the write short.
    static std::optional<std::size_t> accepted_bytes(const Rule& rule, std::size_t size) {
        if (rule.accept_bytes) return rule.accept_bytes;
        if (!rule.fault) return std::nullopt;
        switch (rule.fault->kind) {
            case HostFault::Kind::short_write:
                return size / 2;
            case HostFault::Kind::zero_write:
                return 0;
            case HostFault::Kind::error_number:
                break;
        }
        return std::nullopt;
    }
    std::optional<host::DosStatus> before(DosCall call) override { return take(call); }
    std::optional<host::DosStatus> take(DosCall call) {
        if (const Rule* rule = match(call)) return answer_of(*rule);
        return std::nullopt;
    }
    host::DosResult<host::DosHandle> opened(host::DosResult<host::DosHandle> result) {
        if (result.ok()) open_handles_.insert(result.value);
        return result;
    }

    std::vector<Rule> rules_;
    std::set<host::DosHandle> open_handles_;
};

}  // namespace zentu::fakes
