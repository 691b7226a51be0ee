// The directory search by eight-plus-three pattern.

#include "host/dos/dos_files_posix.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "host/dos/dos_descriptors.hpp"
#include "host/dos/dos_errno.hpp"
#include "host/dos/dos_names.hpp"
#include "host/dos/dos_paths.hpp"
#include "host/system/system_call.hpp"

// Directory searches: the regular files whose eight-plus-three names match a pattern, in the
// order of their host names.

namespace zentu::host {

namespace {

// Answers a DOS directory search from a list gathered in full at the start. find_first resolves
// the path, collects the matching regular files into the caller's DosSearch and returns the first
// through find_next, which then hands out one entry per call. No directory stays open between
// calls, and files that appear later are not seen until a new find_first, which discards the old
// list.
bool has_wildcard(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

}  // namespace

DosResult<DirectoryEntry> PosixDosFiles::find_first(const DosPath& pattern, DosSearch& search) {
    search = DosSearch{};
    const dos_paths::HostPath host = dos_paths::resolve(pattern, relative_base());
    if (!host.status.ok()) return {host.status};
    if (host.device != DosDevice::none || host.name.empty()) {
        return {DosStatus::failure(DosCode::no_more_files)};
    }
    // A non-empty host.name means that resolve saw a non-empty last component, so back() is valid
    // here.
    const std::string& typed = pattern.components.back();
    auto entry_for = [&](const std::string& host_name) -> std::optional<DirectoryEntry> {
        const std::string file = dos_paths::join(host.directory, host_name);
        struct stat info {};
        if (retry_interrupted(::stat, file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            return std::nullopt;
        }
        const auto cp437 = cp437_name_of(host_name);
        if (!cp437) return std::nullopt;
        const auto form = eight_three_form(*cp437);
        if (!form) return std::nullopt;
        DirectoryEntry entry{*form, pattern, dos_descriptors::identity_of(info)};
        // The path keeps the file's own spelling, not the shortened form, so that a later open
        // finds it: longfilename is listed as LONGFILE.NAM but opened as longfilename.
        entry.path.components.back() = *cp437;
        return entry;
    };
    if (!has_wildcard(typed)) {
        // Without a wildcard, at most one file is listed, under the spelling resolve found. A
        // missing file leaves the list empty, and find_next reports no_more_files.
        if (auto entry = entry_for(host.name)) search.pending.push_back(*entry);
    } else if (const auto pattern_form = eight_three_form(typed)) {
        DIR* listing = retry_interrupted(::opendir, host.directory.c_str());
        if (listing == nullptr) return {dos_status_of_errno(errno, HostCall::name)};
        std::vector<std::string> names;
        while (const dirent* item = retry_interrupted(::readdir, listing)) {
            names.emplace_back(item->d_name);
        }
        ::closedir(listing);
        // readdir promises no order; sorting makes repeated searches of an unchanged directory
        // give the same sequence.
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            if (name == "." || name == "..") continue;
            auto entry = entry_for(name);
            // Host names that differ in case alone, such as a.txt and A.TXT, both match and are
            // listed under the same DOS name; their paths tell them apart.
            if (entry && matches_dos_pattern(*pattern_form, entry->dos_name)) {
                search.pending.push_back(std::move(*entry));
            }
        }
    }
    return find_next(search);
}

DosResult<DirectoryEntry> PosixDosFiles::find_next(DosSearch& search) {
    // At the end `next` stays put, so further calls keep giving no_more_files.
    if (search.next >= search.pending.size()) return {DosStatus::failure(DosCode::no_more_files)};
    return {{}, search.pending[search.next++]};
}

}  // namespace zentu::host
