#include "textfile/plain_runs.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zentu::textfile {

namespace {

constexpr char cr = 13;
constexpr char lf = 10;
constexpr char ctrl_z = 26;
constexpr char form_feed = 12;

/// The bytes of 64 from `at` that decide whether lines are plain, as masks with bit i for at[i].
struct BlockMasks {
    std::uint64_t crs = 0;
    std::uint64_t lfs = 0;
    std::uint64_t others = 0;  ///< NUL and Ctrl-Z
    std::uint64_t form_feeds = 0;
};

BlockMasks block_masks(const char* at) {
    BlockMasks masks;
#if defined(__SSE2__)
    const auto bits = [](__m128i hits) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)));
    };
    for (int part = 0; part < 4; ++part) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
        const int shift = 16 * part;
        masks.crs |= bits(_mm_cmpeq_epi8(block, _mm_set1_epi8(cr))) << shift;
        masks.lfs |= bits(_mm_cmpeq_epi8(block, _mm_set1_epi8(lf))) << shift;
        masks.others |= bits(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_setzero_si128()),
                                          _mm_cmpeq_epi8(block, _mm_set1_epi8(ctrl_z))))
                        << shift;
        masks.form_feeds |= bits(_mm_cmpeq_epi8(block, _mm_set1_epi8(form_feed))) << shift;
    }
#else
    for (int i = 0; i < 64; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (at[i] == cr) masks.crs |= bit;
        if (at[i] == lf) masks.lfs |= bit;
        if (at[i] == nul || at[i] == ctrl_z) masks.others |= bit;
        if (at[i] == form_feed) masks.form_feeds |= bit;
    }
#endif
    return masks;
}

/// The lowest `count` set bits of `bits` (count >= 1, fewer than there are).
std::uint64_t lowest_bits(std::uint64_t bits, std::size_t count) {
    std::uint64_t rest = bits;
    for (std::size_t i = 1; i < count; ++i) rest &= rest - 1;
    const std::uint64_t last = rest & (~rest + 1);
    return bits & ((last << 1) - 1);
}

/// The run of plain lines from offset `first` of `bytes` [0, size): at most `max_lines` lines,
/// each shorter than `refused_length`. The bytes go by in 64-byte blocks, each judged by its
/// masks at once: every CR has its LF right after it and every LF its CR right before it, no NUL
/// or Ctrl-Z, no line of a form feed alone. The run ends at the last line end before the first
/// byte that breaks this, and never takes a line that does not end inside [first, size).
template <typename Blocks>
PlainRun find_plain_run(const char* bytes, std::size_t first, std::size_t size,
                        std::size_t max_lines, std::size_t refused_length) {
    constexpr std::uint64_t all = ~std::uint64_t{0};
    constexpr std::uint64_t top = std::uint64_t{1} << 63;
    std::size_t lines = 0;
    std::size_t line_start = first;  // where the line being looked at begins
    std::uint64_t cr_before = 0;     // 1 when the byte before the block is a CR
    for (std::size_t at = first; at < size && lines < max_lines; at += 64) {
        const std::size_t count = std::min<std::size_t>(64, size - at);
        BlockMasks masks;
        std::uint64_t inside = all;
        if (count == 64) {
            masks = Blocks::masks(bytes + at);
        } else {
            // The last bytes, padded with a byte that is nothing to a line.
            std::array<char, 64> tail;
            tail.fill('x');
            std::memcpy(tail.data(), bytes + at, count);
            masks = Blocks::masks(tail.data());
            inside = (std::uint64_t{1} << count) - 1;
        }
        // A CR without its LF is marked where the LF should be, an LF without its CR on itself.
        const std::uint64_t unpaired = (((masks.crs << 1) | cr_before) ^ masks.lfs) & inside;
        const std::uint64_t starts = (masks.lfs << 1) | (line_start == at ? 1 : 0);
        // A form feed that starts a line and has a CR after it is a form-feed line; one in the
        // last byte is taken for one, so that the run stops before it.
        const std::uint64_t form_feed_lines = masks.form_feeds & starts & ((masks.crs >> 1) | top);
        const std::uint64_t broken = masks.others | unpaired | form_feed_lines;
        std::uint64_t ends = masks.lfs;
        if (broken != 0) ends &= (broken & (~broken + 1)) - 1;
        bool last_block = broken != 0;
        // Lines too long for read_line stop the run before them. Only the first line end of a
        // block can close a line of 64 bytes or more.
        for (std::uint64_t scan = ends; scan != 0; scan &= scan - 1) {
            const std::size_t end_at = at + static_cast<std::size_t>(__builtin_ctzll(scan));
            if (end_at - 1 - line_start >= refused_length) {
                ends &= (scan & (~scan + 1)) - 1;
                last_block = true;
                break;
            }
            if (refused_length > 64) break;
            line_start = end_at + 1;
        }
        const std::size_t room = max_lines - lines;
        if (static_cast<std::size_t>(__builtin_popcountll(ends)) > room) {
            ends = Blocks::lowest(ends, room);
            last_block = true;
        }
        if (ends != 0) {
            lines += static_cast<std::size_t>(__builtin_popcountll(ends));
            line_start = at + static_cast<std::size_t>(63 - __builtin_clzll(ends)) + 1;
        }
        if (last_block) break;
        cr_before = masks.crs >> 63;
    }
    return {lines, line_start - first};
}

/// The masks by sixteen-byte vectors, which every x86-64 machine has.
struct Sse2Blocks {
    static BlockMasks masks(const char* at) { return block_masks(at); }
    static std::uint64_t lowest(std::uint64_t bits, std::size_t count) {
        return lowest_bits(bits, count);
    }
};

PlainRun find_plain_run_narrow(const char* bytes, std::size_t first, std::size_t size,
                               std::size_t max_lines, std::size_t refused_length)
    __attribute__((flatten));
PlainRun find_plain_run_narrow(const char* bytes, std::size_t first, std::size_t size,
                               std::size_t max_lines, std::size_t refused_length) {
    return find_plain_run<Sse2Blocks>(bytes, first, size, max_lines, refused_length);
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,popcnt,lzcnt")

/// The masks by 32-byte vectors and the machine's own bit counting, where it has them.
struct Avx2Blocks {
    static BlockMasks masks(const char* at) {
        const auto bits = [](__m256i hits) {
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(hits)));
        };
        BlockMasks masks;
        for (int part = 0; part < 2; ++part) {
            const __m256i half =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32 * part));
            const int shift = 32 * part;
            masks.crs |= bits(_mm256_cmpeq_epi8(half, _mm256_set1_epi8(cr))) << shift;
            masks.lfs |= bits(_mm256_cmpeq_epi8(half, _mm256_set1_epi8(lf))) << shift;
            masks.others |= bits(_mm256_or_si256(_mm256_cmpeq_epi8(half, _mm256_setzero_si256()),
                                                 _mm256_cmpeq_epi8(half, _mm256_set1_epi8(ctrl_z))))
                            << shift;
            masks.form_feeds |= bits(_mm256_cmpeq_epi8(half, _mm256_set1_epi8(form_feed))) << shift;
        }
        return masks;
    }
    /// The lowest `count` set bits, by depositing one bit at the count's place among them.
    static std::uint64_t lowest(std::uint64_t bits, std::size_t count) {
        const std::uint64_t last = _pdep_u64(std::uint64_t{1} << (count - 1), bits);
        return bits & ((last << 1) - 1);
    }
};

PlainRun find_plain_run_wide(const char* bytes, std::size_t first, std::size_t size,
                             std::size_t max_lines, std::size_t refused_length)
    __attribute__((flatten));
PlainRun find_plain_run_wide(const char* bytes, std::size_t first, std::size_t size,
                             std::size_t max_lines, std::size_t refused_length) {
    return find_plain_run<Avx2Blocks>(bytes, first, size, max_lines, refused_length);
}

#pragma GCC pop_options

const bool machine_has_wide_vectors =
    __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
    __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
    __builtin_cpu_supports("lzcnt");
#endif

}  // namespace

PlainRun plain_run(const char* bytes, std::size_t first, std::size_t size, std::size_t max_lines,
                   std::size_t refused_length) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    if (machine_has_wide_vectors) {
        return find_plain_run_wide(bytes, first, size, max_lines, refused_length);
    }
#endif
    return find_plain_run_narrow(bytes, first, size, max_lines, refused_length);
}

PlainRun plain_run_narrow(const char* bytes, std::size_t first, std::size_t size,
                          std::size_t max_lines, std::size_t refused_length) {
    return find_plain_run_narrow(bytes, first, size, max_lines, refused_length);
}

}  // namespace zentu::textfile
