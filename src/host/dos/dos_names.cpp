// DOS names on the host: device names, eight-plus-three names and patterns.

#include "host/dos/dos_names.hpp"

#include <array>
#include <cstdint>

#include "host/screen/cp437.hpp"
#include "host/system/ascii_case.hpp"

namespace zentu::host {

namespace {

// Translates between names as DOS programs write them and names as the host stores them, without
// touching the file system. A host name found in a directory passes through cp437_name_of, then
// eight_three_form, and the result is what matches_dos_pattern compares; host_name_of goes the
// other way, for names on their way to a host call. The functions share constant tables and no
// changing state. A name that cannot be converted comes back as an empty optional, which callers
// must check before using it.
struct DeviceNameRow {
    std::string_view name;
    DosDevice device;
};

// The names carry no extension because dos_device_of cuts the component at its first dot before
// comparing. Several names share one kind; printer_port_of works out which LPT port was meant.
constexpr std::array<DeviceNameRow, 11> device_names{{
    {"CON", DosDevice::con},
    {"NUL", DosDevice::nul},
    {"PRN", DosDevice::printer},
    {"LPT1", DosDevice::printer},
    {"LPT2", DosDevice::printer},
    {"LPT3", DosDevice::printer},
    {"AUX", DosDevice::serial},
    {"COM1", DosDevice::serial},
    {"COM2", DosDevice::serial},
    {"COM3", DosDevice::serial},
    {"COM4", DosDevice::serial},
}};

// The wildcards * and ? are not listed, so eight_three_form accepts patterns as well as names;
// find_first relies on that.
constexpr std::string_view refused_bytes = "\"+,:;<=>[]|";

/// The 11-character form of a DOS directory entry: name padded to 8, extension padded to 3.
std::string padded_fields(std::string_view form) {
    std::string fields(11, ' ');
    const auto dot = form.find('.');
    const std::string_view base = form.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? "" : form.substr(dot + 1);
    auto fill = [&fields](std::string_view part, std::size_t start, std::size_t width) {
        // Characters beyond the field's width are dropped, and a short part leaves the padding
        // spaces after it in place.
        for (std::size_t i = 0; i < width && i < part.size(); ++i) {
            if (part[i] == '*') {
                for (std::size_t j = i; j < width; ++j) fields[start + j] = '?';
                return;
            }
            fields[start + i] = part[i];
        }
    };
    fill(base, 0, 8);
    fill(ext, 8, 3);
    return fields;
}

/// Decodes one UTF-8 sequence at `at`; empty for a malformed one.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t code_point = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code_point = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code_point = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code_point = lead & 0x07u;
    } else {
        return std::nullopt;
    }
    // Checked before the loop reads ahead, so a sequence cut short by the end of the text counts
    // as malformed. On failure `at` stays where it was.
    if (at + length > text.size()) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits: for C3 A9 the lead leaves 3, and (3 << 6) | 0x29
        // gives E9.
        code_point = (code_point << 6) | (next & 0x3Fu);
    }
    at += length;
    return code_point;
}

}  // namespace

DosDevice dos_device_of(std::string_view component) {
    const std::string_view base = component.substr(0, component.find('.'));
    for (const auto& row : device_names) {
        if (same_name_ignoring_case(base, row.name)) return row.device;
    }
    return DosDevice::none;
}

std::optional<std::string> eight_three_form(std::string_view name) {
    std::string form;
    std::size_t base_length = 0;
    std::size_t ext_length = 0;
    bool has_dot = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (static_cast<unsigned char>(c) < 32 || refused_bytes.find(c) != std::string_view::npos ||
            c == '\\' || c == '/') {
            return std::nullopt;
        }
        if (c == '.') {
            // A leading dot, a second dot, or a dot that ends the name has no DOS form.
            if (form.empty() || has_dot) return std::nullopt;
            if (i + 1 == name.size()) break;
            has_dot = true;
            form += '.';
            continue;
        }
        if (!has_dot) {
            // The ninth base character becomes the first of the extension, with the dot supplied
            // here: LONGFILENAME gives LONGFILE.NAM. As has_dot is then set, a real dot further on
            // refuses the name, as in LONGFILENAME.TXT.
            if (base_length == 8) {
                has_dot = true;
                form += '.';
                form += ascii_upper(c);
                ext_length = 1;
            } else {
                form += ascii_upper(c);
                ++base_length;
            }
        } else if (ext_length < 3) {
            form += ascii_upper(c);
            ++ext_length;
        }
    }
    if (form.empty()) return std::nullopt;
    return form;
}

bool matches_dos_pattern(std::string_view pattern, std::string_view name) {
    const std::string pattern_fields = padded_fields(pattern);
    const std::string name_fields = padded_fields(name);
    for (std::size_t i = 0; i < pattern_fields.size(); ++i) {
        // A ? also matches a padding space, so A?.TXT matches A.TXT, and *.* matches a name
        // without an extension.
        if (pattern_fields[i] != '?' && pattern_fields[i] != name_fields[i]) return false;
    }
    return true;
}

std::string host_name_of(std::string_view cp437_name) {
    std::string host;
    host.reserve(cp437_name.size());
    for (char c : cp437_name) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 128) {
            host += c;
        } else {
            host += cp437_utf8(byte);
        }
    }
    return host;
}

std::optional<std::string> cp437_name_of(std::string_view host_name) {
    std::string name;
    name.reserve(host_name.size());
    std::size_t at = 0;
    while (at < host_name.size()) {
        const auto byte = static_cast<unsigned char>(host_name[at]);
        if (byte < 128) {
            name += host_name[at++];
            continue;
        }
        const auto code_point = decode_utf8(host_name, at);
        if (!code_point) return std::nullopt;
        const auto cp437 = cp437_from_code_point(*code_point);
        // Bytes below 128 may come from ASCII characters alone. host_name_of copies such bytes
        // unchanged, so a name that got one from another character would not turn back into the
        // same host name.
        if (!cp437 || *cp437 < 128) return std::nullopt;
        name += static_cast<char>(*cp437);
    }
    return name;
}

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    }
    return true;
}

}  // namespace zentu::host
