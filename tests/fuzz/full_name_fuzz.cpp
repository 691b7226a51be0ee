// The full-name builder and the device words on arbitrary names: a name is refused with 64 or
// 68 or becomes a full name within the limit (past the current directory), upper case, from a
// root, which builds to itself again; the host path climbs only at its start.
//
// Input: one control byte (the working directory), then the typed name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "errors/raise_error.hpp"
#include "host/dos/posix_dos_files.hpp"
#include "textfile/full_name.hpp"

namespace {

using namespace zentu;

/// Working directories: the root, a short one, one whose full names reach the limit early, one
/// with names that have no eight-plus-three form. A full name built on the last is not typed
/// again: its directory part keeps the host's long names, which a typed name would cut.
struct WorkingDirectory {
    const char* path;
    bool eight_three;
};
constexpr WorkingDirectory working_directories[] = {
    {"/", true},
    {"/tmp", true},
    {"/home/user/docs/letters/y1990/january/drafts/old/printed/copies/level/more/deeper/still",
     true},
    {"/srv/Caf\xc3\xa9 notes/x.y.z", false},
};

void check_device_word(std::string_view name) {
    const auto word = textfile::find_device_word(name);
    if (!word) return;
    if (name.size() < 5 || name[4] != ':') std::abort();
    if (word->option_text != name.substr(5)) std::abort();
    const bool numbered =
        word->kind == textfile::DeviceKind::printer || word->kind == textfile::DeviceKind::serial;
    if (numbered && (word->port < 1 || word->port > 3)) std::abort();
}

/// `allowance`: the current directory's length, which the limit never refuses.
void check_full_name(const textfile::FullName& full, std::size_t allowance) {
    const std::string& text = full.text;
    if (text.size() < 3 || text.size() > textfile::full_name_limit + allowance) std::abort();
    if (text[1] != ':') std::abort();
    // Backslash and slash both separate components, and stay as typed.
    if (text[2] != '\\' && text[2] != '/') std::abort();
    for (char c : text) {
        if (c >= 'a' && c <= 'z') std::abort();
    }
    const std::string_view last = std::string_view(text).substr(text.find_last_of("\\/") + 1);
    // A * or ? in the last component sets the flag; so does one among the characters that the
    // eight-plus-three rule dropped from it.
    if (!full.wildcard && last.find_first_of("*?") != std::string_view::npos) std::abort();
    bool climbing = !full.path.from_root;
    for (const std::string& component : full.path.components) {
        if (component == "..") {
            if (!climbing) std::abort();
            continue;
        }
        climbing = false;
        if (component == ".") std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const WorkingDirectory& directory =
        working_directories[data[0] % std::size(working_directories)];
    host::PosixDosFiles files(directory.path);
    const std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);
    check_device_word(name);
    textfile::FullName full;
    try {
        full = textfile::build_full_name(name, files, CallSite{});
    } catch (const RunTimeError& failure) {
        if (failure.code() != error::bad_file_name && failure.code() != error::device_unavailable) {
            std::abort();
        }
        return 0;
    }
    std::size_t allowance = 0;
    if (!full.path.from_root && full.path.drive == 'C') {
        allowance = files.current_directory('C').value.size();
    }
    check_full_name(full, allowance);
    if (!directory.eight_three || full.text.size() > textfile::full_name_limit) return 0;
    // A full name is its own full name.
    const textfile::FullName again = textfile::build_full_name(full.text, files, CallSite{});
    if (again.text != full.text || (again.wildcard && !full.wildcard)) std::abort();
    return 0;
}
