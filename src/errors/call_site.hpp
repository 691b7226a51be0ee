#pragma once
/// Where the program's code called the service operation that failed.

#include <cstdint>
#include <source_location>
#include <string_view>

namespace zentu {

/// A failure location: two 16-bit numbers, printed as XXXX:XXXX in the fatal report. The segment
/// names the source file (a hash of its path below src/), the offset is the line of the call. The
/// same call site gives the same pair in every run and every build.
///
/// Public service operations take a `CallSite site = {}` as their last parameter, so that the
/// default argument captures the caller's position; inner layers pass it on unchanged.
struct CallSite {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;

    consteval CallSite(std::source_location where = std::source_location::current())
        : segment(file_hash(where.file_name())), offset(static_cast<std::uint16_t>(where.line())) {}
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
