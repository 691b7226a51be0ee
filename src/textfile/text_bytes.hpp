#pragma once
/// The bytes that the DOS text conventions give a meaning of their own, and the scans over text
/// bytes by the widest vectors the machine has: where a run of plain lines ends and a line's plain
/// bytes stop (plain_runs.cpp), bytes copied without their spaces (space_packing.cpp).

#include <cstddef>

#include "host/system/ascii_case.hpp"

namespace zentu::textfile::text_byte {

inline constexpr char nul = 0;
inline constexpr char lf = 10;
inline constexpr char form_feed = 12;
inline constexpr char cr = 13;
inline constexpr char ctrl_z = 26;  ///< the end of a disk file's text
inline constexpr char space = 32;

}  // namespace zentu::textfile::text_byte

namespace zentu::textfile {

/// The host's one ASCII upper case, for the layers above that do not include the host.
using host::ascii_upper;

// Runs of plain lines in a disk file's buffer (lines that read_line and write_line would carry
// over unchanged), and the bytes that stop a plain stretch of a line.

/// How many lines and bytes a run of plain lines takes.
struct PlainRunSize {
    std::size_t lines = 0;
    std::size_t bytes = 0;
};

/// The run of plain lines from offset `first` of `bytes` [0, size): at most `max_lines` lines,
/// each shorter than `refused_length` bytes. A plain line ends in CR LF and holds no other CR,
/// no LF, NUL or Ctrl-Z, and is not a form feed alone. The run ends before the first line that
/// is not plain or does not end inside [first, size). Uses the widest vectors the machine has.
PlainRunSize plain_run(const char* bytes, std::size_t first, std::size_t size,
                       std::size_t max_lines, std::size_t refused_length);

/// As plain_run, by sixteen-byte vectors whatever the machine has, so that both roads can be
/// compared.
PlainRunSize plain_run_narrow(const char* bytes, std::size_t first, std::size_t size,
                              std::size_t max_lines, std::size_t refused_length);

/// The offset of the first byte at or after `from` of `bytes` [0, size) that a line of a disk
/// file does not take as it comes (CR, LF, NUL, Ctrl-Z), or `size` when there is none; by
/// sixteen-byte vectors, 64 bytes at a time.
std::size_t next_line_stop(const char* bytes, std::size_t from, std::size_t size);

// Copying bytes without their spaces (byte 32), as the packer does to a line.

/// Copies [from, end) to `to` without its bytes 32 and returns the end of the copy; `to` has room
/// for all of [from, end), and bytes of that room past the returned end may be overwritten. Uses
/// the widest means the machine has (64-byte compression with AVX-512 VBMI2).
char* pack_bytes(const char* from, const char* end, char* to);

/// As pack_bytes, by byte shuffles of AVX2 where the machine has them (else as
/// pack_bytes_narrow), so that the road of machines without AVX-512 can be compared.
char* pack_bytes_shuffled(const char* from, const char* end, char* to);

/// As pack_bytes, by SSE2 alone whatever the machine has, so that all roads can be compared.
char* pack_bytes_narrow(const char* from, const char* end, char* to);

// The machine's vector features, by which each scan picks its road.

/// The vector features of the machine the program runs on, asked once.
struct CpuFeatures {
    bool avx2 = false;
    bool bmi = false;
    bool bmi2 = false;
    bool popcnt = false;
    bool lzcnt = false;
    bool avx512f = false;
    bool avx512bw = false;
    bool avx512vbmi2 = false;
};

/// What this machine has (nothing where the compiler cannot ask).
inline const CpuFeatures& cpu_features() {
    static const CpuFeatures features = [] {
        CpuFeatures found;
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
        // Asked from static initialisers too, so the feature table is filled in first.
        __builtin_cpu_init();
        found.avx2 = __builtin_cpu_supports("avx2");
        found.bmi = __builtin_cpu_supports("bmi");
        found.bmi2 = __builtin_cpu_supports("bmi2");
        found.popcnt = __builtin_cpu_supports("popcnt");
        found.lzcnt = __builtin_cpu_supports("lzcnt");
        found.avx512f = __builtin_cpu_supports("avx512f");
        found.avx512bw = __builtin_cpu_supports("avx512bw");
        found.avx512vbmi2 = __builtin_cpu_supports("avx512vbmi2");
#endif
        return found;
    }();
    return features;
}

}  // namespace zentu::textfile
