/*
 * Each public method asks the virtual `before` with its kind of call, then either returns the
 * status it gave or hands the arguments unchanged to the wrapped services and returns their
 * answer. The base keeps no counts and no handles, so a decorator that needs such state holds it
 * itself. A decorator can step in at two places: `before`, which sees a call's kind but not its
 * arguments, or the method itself, which then has to do its own asking. `name_of` turns a kind
 * into text and stands apart from that path.
 */
#pragma once
/// The base of the DOS file services' decorators in the tests: every call passes to the wrapped
/// services as it came, once `before` has let it, so that a decorator overrides only what it
/// changes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/dos/dos_files.hpp"

namespace zentu::fakes {

/// The kinds of call, as a decorator counts and fails them.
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

// The switch has no default case, so a compiler that checks switches over enums can point out an
// enumerator added without a name here.
inline const char* name_of(DosCall call) {
    switch (call) {
        case DosCall::open:
            return "open";
        case DosCall::create:
            return "create";
        case DosCall::read:
            return "read";
        case DosCall::write:
            return "write";
        case DosCall::truncate:
            return "truncate";
        case DosCall::seek:
            return "seek";
        case DosCall::close:
            return "close";
        case DosCall::device_info:
            return "device_info";
        case DosCall::set_raw_mode:
            return "set_raw_mode";
        case DosCall::identity:
            return "identity";
        case DosCall::attributes:
            return "attributes";
        case DosCall::remove:
            return "remove";
        case DosCall::rename:
            return "rename";
        case DosCall::replace:
            return "replace";
        case DosCall::same_file_system:
            return "same_file_system";
        case DosCall::find:
            return "find";
        case DosCall::current_directory:
            return "current_directory";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return "?";
}

// An override in a derived class replaces the question to `before` along with the forwarding. It
// must either call the base method, which asks once, or ask for itself and go on through
// `inner()`. Doing both would count one call twice in a decorator that counts in `before`.
class ForwardingDosFiles : public host::DosFiles {
public:
    // Only a reference is kept, so the wrapped services must outlive the decorator.
    explicit ForwardingDosFiles(host::DosFiles& inner) : inner_(inner) {}

    host::DosResult<host::DosHandle> open(const host::DosPath& path,
                                          host::DosAccess access) override {
        // A refusal carries a status and no value from the wrapped services, so a caller has to
        // look at the status before it uses the handle.
        if (const auto refused = before(DosCall::open)) return {*refused};
        return inner_.open(path, access);
    }
    // Default arguments follow the static type of the object, so the default is repeated here for
    // callers that hold a decorator rather than the interface.
    host::DosResult<host::DosHandle> create(
        const host::DosPath& path, std::optional<host::DosHandle> permissions_from = {}) override {
        if (const auto refused = before(DosCall::create)) return {*refused};
        return inner_.create(path, permissions_from);
    }
    host::DosResult<std::size_t> read(host::DosHandle handle, std::span<char> buffer) override {
        if (const auto refused = before(DosCall::read)) return {*refused};
        return inner_.read(handle, buffer);
    }
    host::DosResult<std::optional<std::string_view>> read_lent(host::DosHandle handle,
                                                               std::size_t max_bytes) override {
        // Both ways of reading share one count: after one `read`, a decorator told to fail the
        // second read fails this loan.
        if (const auto refused = before(DosCall::read)) return {*refused};
        return inner_.read_lent(handle, max_bytes);
    }
    // `before` can only refuse a write whole or let it through whole. A decorator that shortens
    // one has to override this method and `write_gathered`, where the bytes are at hand.
    host::DosResult<std::size_t> write(host::DosHandle handle, std::string_view bytes) override {
        if (const auto refused = before(DosCall::write)) return {*refused};
        return inner_.write(handle, bytes);
    }
    host::DosResult<std::size_t> write_gathered(host::DosHandle handle,
                                                std::span<const std::string_view> pieces) override {
        if (const auto refused = before(DosCall::write)) return {*refused};
        return inner_.write_gathered(handle, pieces);
    }
    host::DosStatus truncate(host::DosHandle handle) override {
        // Methods that answer a bare status return the refusal itself; the others wrap it in a
        // result.
        if (const auto refused = before(DosCall::truncate)) return *refused;
        return inner_.truncate(handle);
    }
    host::DosResult<std::int64_t> seek(host::DosHandle handle, std::int64_t offset,
                                       SeekFrom from) override {
        if (const auto refused = before(DosCall::seek)) return {*refused};
        return inner_.seek(handle, offset, from);
    }
    // A refused close never reaches the wrapped services, so the handle stays open there. A
    // decorator that wants the close to fail and the handle still given back must override this
    // and close it through `inner()`.
    host::DosStatus close(host::DosHandle handle) override {
        if (const auto refused = before(DosCall::close)) return *refused;
        return inner_.close(handle);
    }
    host::DosResult<host::FileIdentity> identity(host::DosHandle handle) override {
        if (const auto refused = before(DosCall::identity)) return {*refused};
        return inner_.identity(handle);
    }
    host::DosResult<host::DeviceInfo> device_info(host::DosHandle handle) override {
        if (const auto refused = before(DosCall::device_info)) return {*refused};
        return inner_.device_info(handle);
    }
    host::DosStatus set_raw_mode(host::DosHandle handle) override {
        if (const auto refused = before(DosCall::set_raw_mode)) return *refused;
        return inner_.set_raw_mode(handle);
    }
    host::DosResult<host::FileAttributes> attributes(const host::DosPath& path) override {
        if (const auto refused = before(DosCall::attributes)) return {*refused};
        return inner_.attributes(path);
    }
    // Overriding only one of the two `identity` overloads in a derived class hides the other from
    // calls made through that class's own type.
    host::DosResult<host::FileIdentity> identity(const host::DosPath& path) override {
        if (const auto refused = before(DosCall::identity)) return {*refused};
        return inner_.identity(path);
    }
    host::DosResult<std::string> current_directory(char drive) override {
        if (const auto refused = before(DosCall::current_directory)) return {*refused};
        return inner_.current_directory(drive);
    }
    // When refused, `search` is left as the caller passed it.
    host::DosResult<host::DirectoryEntry> find_first(const host::DosPath& pattern,
                                                     host::DosSearch& search) override {
        if (const auto refused = before(DosCall::find)) return {*refused};
        return inner_.find_first(pattern, search);
    }
    // A loop over two matching files makes three find calls: `find_first`, a second that gives the
    // other file, and a third that ends the search. Failing the second find therefore hits the
    // first `find_next`.
    host::DosResult<host::DirectoryEntry> find_next(host::DosSearch& search) override {
        if (const auto refused = before(DosCall::find)) return {*refused};
        return inner_.find_next(search);
    }
    host::DosStatus remove(const host::DosPath& path) override {
        if (const auto refused = before(DosCall::remove)) return *refused;
        return inner_.remove(path);
    }
    host::DosStatus rename(const host::DosPath& old_path, const host::DosPath& new_path) override {
        if (const auto refused = before(DosCall::rename)) return *refused;
        return inner_.rename(old_path, new_path);
    }
    host::DosStatus replace(const host::DosPath& old_path, const host::DosPath& new_path) override {
        if (const auto refused = before(DosCall::replace)) return *refused;
        return inner_.replace(old_path, new_path);
    }
    // A refusal is a failed status, which is different from a successful answer of false.
    host::DosResult<bool> same_file_system(const host::DosPath& a,
                                           const host::DosPath& b) override {
        if (const auto refused = before(DosCall::same_file_system)) return {*refused};
        return inner_.same_file_system(a, b);
    }

protected:
    /// Asked first by every call: an answer given here is the call's own, and the call then never
    /// reaches the wrapped services. A loan counts as a read, gathered pieces as one write, both
    /// identities as identity and both steps of a search as find.
    virtual std::optional<host::DosStatus> before(DosCall /*call*/) { return std::nullopt; }
    /// The services every call passes to.
    host::DosFiles& inner() const { return inner_; }

private:
    // Being a reference, it cannot be pointed at other services later, and the const `inner()` can
    // still hand it out for calls that change them.
    host::DosFiles& inner_;
};

}  // namespace zentu::fakes
