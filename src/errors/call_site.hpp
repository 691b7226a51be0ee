#pragma once
/// Where the program's code called the service operation that failed.

#include <cstdint>
#include <source_location>
#include <string_view>

namespace zentu {

/// A failure location: two 16-bit numbers, printed as XXXX:XXXX in the fatal report.
///
/// Public service operations take a `CallSite site = {}` as their last parameter; inner layers
/// pass it on unchanged. The program's own code passes the fixed pair of each of its calls from
/// errors/program_sites.hpp, so that its addresses never move with its lines. A caller that gives
/// none (a test) gets its own position: the segment a hash of the source file's path below src/,
/// the offset the line of the call.
struct CallSite {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;

    consteval CallSite(std::source_location where = std::source_location::current())
        : segment(file_hash(where.file_name())), offset(static_cast<std::uint16_t>(where.line())) {
#ifdef ZENTU_SITES_FROM_TABLE
        // The build's check of the program's own code: a call there that takes the default is
        // no constant expression, so it does not compile.
        if (where.line() != 0) throw "a call of the program's own code names no fixed address";
#endif
    }
    constexpr CallSite(std::uint16_t segment_value, std::uint16_t offset_value)
        : segment(segment_value), offset(offset_value) {}

    friend constexpr bool operator==(const CallSite&, const CallSite&) = default;

    /// 16-bit FNV-1a of the path from its last "src/" on (or the whole path when it has none).
    static constexpr std::uint16_t file_hash(std::string_view path) {
        if (auto at = path.rfind("src/"); at != std::string_view::npos) path.remove_prefix(at + 4);
        std::uint32_t hash = 2166136261u;
        for (char c : path) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 16777619u;
        }
        return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
    }
};

}  // namespace zentu
