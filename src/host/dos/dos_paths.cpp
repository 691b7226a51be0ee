// Where a DOS path leads on the host: exact spelling first, then without case; device names.

#include "host/dos/dos_paths.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include "host/system/ascii_case.hpp"
#include "host/system/system_call.hpp"

namespace zentu::host::dos_paths {

namespace {

/// The port of a printer name: the digit of LPTn, and LPT1 for PRN.
std::size_t printer_port_of(std::string_view component) {
    // PRN ends in no digit from 1 to 3 and so falls to port 0; LPT2.TXT is cut to LPT2, whose
    // digit gives port 1.
    const std::string_view base = component.substr(0, component.find('.'));
    const char digit = base.empty() ? '1' : base.back();
    return digit >= '1' && digit <= '3' ? static_cast<std::size_t>(digit - '1') : 0;
}

// Follows symbolic links, so a link to a directory counts as one. A failed stat reads as no
// directory, whatever the error was.
bool is_directory(const std::string& path) {
    struct stat info {};
    return retry_interrupted(::stat, path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Always yields a name: when the conversion fails, the ASCII bytes are kept and each other byte
// becomes a question mark. Such a result need not lead back to the host file.
std::string placeholder_cp437(std::string_view host_name) {
    if (auto name = cp437_name_of(host_name)) return *name;
    std::string name;
    for (char c : host_name) name += static_cast<unsigned char>(c) < 128 ? c : '?';
    return name;
}

}  // namespace

std::string join(const std::string& directory, const std::string& name) {
    if (name.empty()) return directory;
    // The root already ends in a slash, so "/" and "etc" give "/etc" rather than "//etc".
    if (!directory.empty() && directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

std::string HostPath::full() const {
    return join(directory, name);
}

std::string find_spelling(const std::string& directory, const std::string& name) {
    struct stat info {};
    // lstat does not follow links, so a dangling link still counts as an exact match. On an error
    // other than ENOENT the name goes back as typed, and the caller's own host call meets the
    // error.
    if (retry_interrupted(::lstat, join(directory, name).c_str(), &info) == 0 || errno != ENOENT) {
        return name;
    }
    DIR* listing = retry_interrupted(::opendir, directory.c_str());
    if (listing == nullptr) return name;
    std::string best;
    while (const dirent* entry = retry_interrupted(::readdir, listing)) {
        const std::string_view candidate = entry->d_name;
        // The smallest name in byte order wins, so the choice does not depend on the order of the
        // listing: for README.TXT, Readme.txt is taken before readme.txt.
        if (same_name_ignoring_case(candidate, name) && (best.empty() || candidate < best)) {
            best = candidate;
        }
    }
    ::closedir(listing);
    return best.empty() ? name : best;
}

HostPath resolve(const DosPath& path, const std::string& relative_base) {
    HostPath host;
    if (path.drive != 'C') {
        host.status = DosStatus::failure(DosCode::path_not_found);
        return host;
    }
    std::vector<std::string> components;
    for (const auto& component : path.components) {
        if (!component.empty()) components.push_back(component);
    }
    // A trailing backslash shows up as an empty last component. The test for no components left
    // also keeps the subtraction below from wrapping around at zero.
    const bool names_directory = path.components.empty() || path.components.back().empty() ||
                                 components.empty() || components.back() == "..";
    std::string directory = path.from_root ? std::string("/") : relative_base;
    const std::size_t directories = names_directory ? components.size() : components.size() - 1;
    for (std::size_t i = 0; i < directories; ++i) {
        if (components[i] == "..") {
            // The host resolves the dots itself, so after a symbolic link they lead to the parent
            // of the link's target.
            directory = join(directory, "..");
            continue;
        }
        const std::string next =
            join(directory, find_spelling(directory, host_name_of(components[i])));
        if (!is_directory(next)) {
            host.status = DosStatus::failure(DosCode::path_not_found);
            return host;
        }
        directory = next;
    }
    host.directory = directory;
    if (!names_directory) {
        // Devices are looked for after the walk, so a device name in a directory that does not
        // exist fails with path_not_found.
        host.device = dos_device_of(components.back());
        if (host.device == DosDevice::printer) {
            host.printer_port = printer_port_of(components.back());
        }
        host.name = find_spelling(directory, host_name_of(components.back()));
    }
    return host;
}

std::string dos_directory_of(const std::string& working_directory) {
    std::string dos;
    std::string_view rest = working_directory;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        // Empty components from leading, doubled or trailing slashes are skipped: "/srv//app/"
        // gives "\SRV\APP".
        if (!component.empty()) {
            dos += '\\';
            dos += ascii_upper(placeholder_cp437(component));
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return dos.empty() ? std::string("\\") : dos;
}

}  // namespace zentu::host::dos_paths
