// Typed names as full names and host paths, and the device words.

#include "textfile/full_name.hpp"

#include <array>
#include <vector>

#include "errors/error_codes.hpp"
#include "errors/raise_error.hpp"
#include "host/system/ascii_case.hpp"
#include "textfile/text_files.hpp"

namespace zentu::textfile {

namespace {

// Turns a typed name into two forms at once: an upper-case full name with components of eight plus
// three characters, and a path that keeps the typed spelling for the host. build_full_name takes
// off the drive, starts a Builder at the current directory or the root, and feeds it the
// characters with begin_component and end_component around each component; finish then joins the
// parts. The Builder raises a bad file name as soon as a character or the length breaks a rule.
// find_device_word works apart from this and has to be tried first, because a colon beyond the
// drive's place is refused here.
constexpr std::string_view refused_characters = "\"+,:;<=>[]|";

// The mode values double as bits, which lets an open test its mode against a row's accepted modes
// with a single AND.
constexpr std::uint8_t mode_bit(std::int16_t open_mode) {
    return static_cast<std::uint8_t>(open_mode);
}
constexpr std::uint8_t input_only = mode_bit(mode::input);
constexpr std::uint8_t output_only = mode_bit(mode::output);
constexpr std::uint8_t output_or_random = mode_bit(mode::output) | mode_bit(mode::random);
constexpr std::uint8_t every_mode = mode_bit(mode::input) | output_or_random;

struct DeviceWordRow {
    std::string_view word;
    DeviceKind kind;
    int port;
    std::uint8_t accepted_modes;
};

constexpr std::array<DeviceWordRow, 9> device_words{{
    {"KYBD", DeviceKind::keyboard, 0, input_only},
    {"SCRN", DeviceKind::screen, 0, output_or_random},
    {"CONS", DeviceKind::console, 0, output_only},
    {"COM1", DeviceKind::serial, 1, every_mode},
    {"COM2", DeviceKind::serial, 2, every_mode},
    {"LPT1", DeviceKind::printer, 1, output_or_random},
    {"LPT2", DeviceKind::printer, 2, output_or_random},
    {"LPT3", DeviceKind::printer, 3, output_or_random},
    {"PIPE", DeviceKind::pipe, 0, 0},
}};

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

/// One component of a full name with the separator typed before it.
struct Part {
    char separator = '\\';
    std::string text;   ///< upper case, eight plus three
    std::string typed;  ///< as typed, for the host
    bool from_current_directory = false;
    bool wildcard = false;
};

/// Builds a full name component by component, applying the dot and eight-plus-three rules.
class Builder {
public:
    // Per component the calls run begin_component, add for each character, end_component. A
    // starting call comes before the first of them, and finish after the last.
    Builder(char drive, CallSite site) : drive_(drive), site_(site) {}

    void start_at_current_directory(std::string_view directory) {
        std::size_t at = 0;
        while (at < directory.size()) {
            while (at < directory.size() && is_separator(directory[at])) ++at;
            const std::size_t end = directory.find_first_of("\\/", at);
            const std::string_view component =
                directory.substr(at, end == std::string_view::npos ? end : end - at);
            if (!component.empty()) {
                // These parts keep the host's spelling and have no typed text, since the host
                // starts from that directory by itself. They are marked so that a later ".." knows
                // it climbs out of the current directory.
                parts_.push_back({'\\', std::string(component), {}, true});
                allowance_ += 1 + component.size();
            }
            at = end == std::string_view::npos ? directory.size() : end;
        }
    }
    void start_at_root() { from_root_ = true; }

    void begin_component(char separator) {
        current_ = Part{separator, {}, {}, false};
        leading_dots_ = 0;
        base_length_ = 0;
        extension_length_ = 0;
        has_dot_ = false;
        wildcard_ = false;
    }

    // Shortens the component to eight plus three while the typed form keeps every character.
    // "longfilename" becomes LONGFILE.NAM: the ninth character opens the extension and the last
    // "e" is dropped. "longfilename.txt" is refused, as its dot comes after that implied one.
    void add(char c) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || refused_characters.find(c) != std::string_view::npos) refuse();
        if (c == '*' || c == '?') wildcard_ = true;
        current_.typed += c;
        if (c == '.') {
            if (base_length_ == 0 && !has_dot_) {
                // Dots before any other character can only mean "." or "..", so a third one is
                // refused, and so is a letter after them, as in ".x".
                if (++leading_dots_ == 3) refuse();
            } else if (has_dot_) {
                refuse();
            } else {
                has_dot_ = true;
            }
            append('.');
            return;
        }
        if (leading_dots_ > 0) refuse();
        if (!has_dot_) {
            if (base_length_ == 8) {
                has_dot_ = true;
                append('.');
                append(host::ascii_upper(c));
                extension_length_ = 1;
            } else {
                append(host::ascii_upper(c));
                ++base_length_;
            }
        } else if (extension_length_ < 3) {
            append(host::ascii_upper(c));
            ++extension_length_;
        }
    }

    void end_component() {
        if (leading_dots_ == 1 && base_length_ == 0) return;  // "." goes with its separator
        if (leading_dots_ == 2 && base_length_ == 0) {
            if (parts_.empty()) refuse();
            const Part dropped = parts_.back();
            parts_.pop_back();
            // With A\B as the current directory, "..\x" drops B, notes one climb and yields A\X,
            // with the host path ".." then "x". A typed component is simply taken back, as in
            // "\a\..\b", which leaves only b.
            if (dropped.from_current_directory) {
                climbs_.push_back("..");
            } else {
                typed_.pop_back();
            }
            return;
        }
        // A dot that ends a component names the same file as the component without it.
        if (has_dot_ && extension_length_ == 0 && !current_.text.empty() &&
            current_.text.back() == '.') {
            current_.text.pop_back();
            // Both forms end in the same typed dot here, so "name." becomes NAME and the host gets
            // "name". The implied dot after eight characters never gets this far, as a character
            // follows it at once.
            current_.typed.pop_back();
        }
        current_.wildcard = wildcard_;
        parts_.push_back(current_);
        typed_.push_back(current_.typed);
        // An empty component adds only its separator, which no character has counted yet.
        if (current_.text.empty()) {
            // Two for the drive and colon, then a separator and the text for each part, the empty
            // one included.
            std::size_t length = 2;
            for (const auto& part : parts_) length += 1 + part.text.size();
            if (length > full_name_limit + allowance_) refuse();
        }
    }

    FullName finish() const {
        FullName full;
        full.text = std::string(1, drive_) + ":";
        for (const auto& part : parts_) full.text += part.separator + part.text;
        if (parts_.empty()) full.text += '\\';
        full.path.drive = drive_;
        full.path.components = climbs_;
        // The climbs can go in front of all typed components: a ".." takes back typed parts first,
        // so none was left whenever a climb was noted.
        full.path.components.insert(full.path.components.end(), typed_.begin(), typed_.end());
        full.path.from_root = from_root_;
        // Only the last component decides; a wildcard in a directory part does not mark the name
        // as a pattern.
        full.wildcard = !parts_.empty() && parts_.back().wildcard;
        return full;
    }

private:
    [[noreturn]] void refuse() const { raise_error(error::bad_file_name, site_); }

    void append(char c) {
        current_.text += c;
        // Counts the drive and colon, the separator and text so far of this component, then the
        // finished parts. It runs for each character, so an overlong name is refused where it
        // crosses the limit.
        std::size_t length = 2 + 1 + current_.text.size();
        for (const auto& part : parts_) length += 1 + part.text.size();
        if (length > full_name_limit + allowance_) refuse();
    }

    char drive_;
    CallSite site_;
    std::vector<Part> parts_;
    std::vector<std::string> climbs_;
    std::vector<std::string> typed_;
    bool from_root_ = false;
    Part current_;
    // For A\B it is 4, a separator and a letter twice. It stays the same when ".." drops one of
    // those parts.
    std::size_t allowance_ = 0;  ///< the current directory's own length, never refused
    int leading_dots_ = 0;
    std::size_t base_length_ = 0;
    std::size_t extension_length_ = 0;
    bool has_dot_ = false;
    bool wildcard_ = false;
};

}  // namespace

// Keeps the closing separator, so a file name can be appended directly: C:\DATA\X.TXT gives
// C:\DATA\.
std::string_view FullName::directory_part() const {
    const auto last = text.find_last_of("\\/");
    return std::string_view(text).substr(0, last == std::string::npos ? 0 : last + 1);
}

FullName build_full_name(std::string_view name, host::DosFiles& files, CallSite site) {
    // Names without a drive are taken to be on C. In "d:x" the drive becomes D and "x" is left,
    // which starts at that drive's current directory.
    char drive = 'C';
    if (name.size() >= 2 && name[1] == ':') {
        drive = host::ascii_upper(name[0]);
        name.remove_prefix(2);
    }
    Builder builder(drive, site);
    std::size_t at = 0;
    if (name.empty() || !is_separator(name.front())) {
        const auto directory = files.current_directory(drive);
        if (!directory.ok()) raise_error(error::device_unavailable, site);
        builder.start_at_current_directory(directory.value);
        builder.begin_component('\\');
    } else {
        builder.start_at_root();
        builder.begin_component(name.front());
        at = 1;
    }
    for (; at < name.size(); ++at) {
        if (is_separator(name[at])) {
            builder.end_component();
            builder.begin_component(name[at]);
        } else {
            builder.add(name[at]);
        }
    }
    // The last component has no separator after it to end it, so it is ended here. For an empty
    // name or a closing separator it is an empty one.
    builder.end_component();
    return builder.finish();
}

std::optional<DeviceWord> find_device_word(std::string_view name) {
    // The word is exactly four characters and a colon, in either case: "lpt1:" matches and "LPT1"
    // does not. What follows the colon goes along with the result as it stands.
    if (name.size() < 5 || name[4] != ':') return std::nullopt;
    for (const auto& row : device_words) {
        bool same = true;
        for (std::size_t i = 0; i < 4; ++i)
            same = same && host::ascii_upper(name[i]) == row.word[i];
        if (same) return DeviceWord{row.kind, row.port, row.accepted_modes, name.substr(5)};
    }
    return std::nullopt;
}

}  // namespace zentu::textfile
