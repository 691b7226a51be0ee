// Where a run of plain lines ends in a buffer, by scalar and vector scans.

#include "textfile/text_bytes.hpp"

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

// A run is found in two ways. Spans of 128 bytes are judged by vectors alone: no NUL, Ctrl-Z or
// form feed, and a CR before every LF and an LF after every CR; the LFs of a clean span are then
// counted from their masks, and only the span's first line end can make a line too long. A span
// that is not clean, and the last bytes of the buffer, go by 64-byte blocks judged line by line
// (a form feed is fine there unless it makes a form-feed line).

namespace zentu::textfile {

namespace {

using text_byte::cr;
using text_byte::ctrl_z;
using text_byte::form_feed;
using text_byte::lf;
using text_byte::nul;

constexpr std::size_t block_bytes = 64;
constexpr std::uint64_t all_bits = ~std::uint64_t{0};
constexpr std::uint64_t top_bit = std::uint64_t{1} << 63;

std::size_t bit_count(std::uint64_t bits) {
    return static_cast<std::size_t>(__builtin_popcountll(bits));
}
std::size_t lowest_bit_index(std::uint64_t bits) {
    return static_cast<std::size_t>(__builtin_ctzll(bits));
}
std::size_t highest_bit_index(std::uint64_t bits) {
    return static_cast<std::size_t>(63 - __builtin_clzll(bits));
}

/// The index of the `count`-th set bit of `bits` (count >= 1, no more than there are), without
/// the machine's bit counting: the byte that holds it from the running bit counts of the bytes,
/// then the bit within that byte.
std::size_t nth_bit_by_bytes(std::uint64_t bits, std::size_t count) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    std::uint64_t per_byte = bits - ((bits >> 1) & (0x55 * ones));
    per_byte = (per_byte & (0x33 * ones)) + ((per_byte >> 2) & (0x33 * ones));
    per_byte = (per_byte + (per_byte >> 4)) & (0x0f * ones);
    const std::uint64_t running = per_byte * ones;  // byte k: the set bits in bytes 0 to k
    std::size_t byte = 0;
    while (((running >> (8 * byte)) & 0xff) < count) ++byte;
    if (byte != 0) count -= (running >> (8 * (byte - 1))) & 0xff;
    std::uint64_t rest = (bits >> (8 * byte)) & 0xff;
    for (; count > 1; --count) rest &= rest - 1;
    return 8 * byte + lowest_bit_index(rest);
}

/// The bytes of 64 from `at` that decide whether lines are plain, as masks with bit i for at[i].
struct BlockMasks {
    std::uint64_t crs = 0;
    std::uint64_t lfs = 0;
    std::uint64_t others = 0;  ///< NUL and Ctrl-Z
    std::uint64_t form_feeds = 0;
};

/// A span of 64-byte blocks as its vectors judged it: whether it holds only what can be in a
/// run of plain lines, and if so where its LFs are (a mask a block).
template <std::size_t Blocks>
struct SpanMasks {
    std::array<std::uint64_t, Blocks> lfs{};
    bool clean = false;
};

/// Where the scan for a run stands.
struct RunState {
    const char* bytes;
    std::size_t first;
    std::size_t size;
    std::size_t max_lines;
    std::size_t refused_length;
    std::size_t lines = 0;
    std::size_t line_start = 0;  ///< where the line after the lines taken begins

    PlainRunSize result() const { return {lines, line_start - first}; }
};

/// Takes the plain lines that end in the 64 bytes from `at` (fewer at the end of the buffer),
/// judged line by line: every CR has its LF right after it and every LF its CR right before it,
/// no NUL or Ctrl-Z, no line of a form feed alone, no line of refused_length bytes or more.
/// True when the run ends there.
template <typename Variant>
bool take_block(RunState& run, std::size_t at) {
    const char* const bytes = run.bytes;
    const std::size_t count = std::min(block_bytes, run.size - at);
    BlockMasks masks;
    std::uint64_t inside = all_bits;
    std::uint64_t cr_after = 0;  // top bit when the byte after the block is a CR
    if (count == block_bytes) {
        masks = Variant::masks(bytes + at);
        if (at + block_bytes < run.size && bytes[at + block_bytes] == cr) cr_after = top_bit;
    } else {
        // The last bytes, padded with a byte that is nothing to a line.
        std::array<char, block_bytes> tail;
        tail.fill('x');
        std::memcpy(tail.data(), bytes + at, count);
        masks = Variant::masks(tail.data());
        inside = (std::uint64_t{1} << count) - 1;
    }
    const bool opening = at == run.first;
    const std::uint64_t cr_before = !opening && bytes[at - 1] == cr ? 1 : 0;
    const std::uint64_t starts = (masks.lfs << 1) | (opening || bytes[at - 1] == lf ? 1 : 0);
    // A CR without its LF is marked where the LF should be, an LF without its CR on itself.
    const std::uint64_t unpaired = (((masks.crs << 1) | cr_before) ^ masks.lfs) & inside;
    const std::uint64_t form_feed_lines = masks.form_feeds & starts & ((masks.crs >> 1) | cr_after);
    const std::uint64_t broken = masks.others | unpaired | form_feed_lines;
    std::uint64_t ends = masks.lfs;
    bool last_block = broken != 0;
    if (last_block) ends &= (broken & (~broken + 1)) - 1;
    // Lines too long stop the run before them. When refused_length is above 64, only the first
    // line end of a block can close a line that long.
    for (std::uint64_t scan = ends; scan != 0; scan &= scan - 1) {
        const std::size_t end_at = at + lowest_bit_index(scan);
        if (end_at - 1 - run.line_start >= run.refused_length) {
            ends &= (scan & (~scan + 1)) - 1;
            last_block = true;
            break;
        }
        if (run.refused_length > block_bytes) break;
        run.line_start = end_at + 1;
    }
    const std::size_t room = run.max_lines - run.lines;
    if (bit_count(ends) >= room) {
        ends &= (std::uint64_t{2} << Variant::nth_bit(ends, room)) - 1;
        last_block = true;
    }
    if (ends != 0) {
        run.lines += bit_count(ends);
        run.line_start = at + highest_bit_index(ends) + 1;
    }
    return last_block;
}

/// Takes the lines that end in a clean span from `at`, whose LFs are `lfs` (a mask a block);
/// true when the run ends there.
template <typename Variant, std::size_t Blocks>
bool take_clean_span(RunState& run, std::size_t at, const std::array<std::uint64_t, Blocks>& lfs) {
    constexpr std::size_t span_bytes = Blocks * block_bytes;
    std::size_t count = 0;
#pragma GCC unroll 8
    for (std::size_t block = 0; block < Blocks; ++block) count += bit_count(lfs[block]);
    if (count == 0) return false;
    // Lines that begin in the span are shorter than it; the one going on into it may be too long.
    if (at + span_bytes - run.line_start > run.refused_length) {
        std::size_t end_at = at;
        for (std::size_t block = 0; block < Blocks; ++block, end_at += block_bytes) {
            if (lfs[block] != 0) {
                end_at += lowest_bit_index(lfs[block]);
                break;
            }
        }
        if (end_at - 1 - run.line_start >= run.refused_length) return true;
    }
    const std::size_t room = run.max_lines - run.lines;
    if (count >= room) {
        std::size_t wanted = room;
        for (std::size_t block = 0; block < Blocks; ++block) {
            const std::size_t here = bit_count(lfs[block]);
            if (wanted <= here) {
                run.line_start =
                    at + block * block_bytes + Variant::nth_bit(lfs[block], wanted) + 1;
                break;
            }
            wanted -= here;
        }
        run.lines = run.max_lines;
        return true;
    }
    run.lines += count;
    for (std::size_t block = Blocks; block-- > 0;) {
        if (lfs[block] != 0) {
            run.line_start = at + block * block_bytes + highest_bit_index(lfs[block]) + 1;
            break;
        }
    }
    return false;
}

/// The run of plain lines from offset `first` of `bytes` [0, size): at most `max_lines` lines,
/// each shorter than `refused_length`, never one that does not end inside [first, size).
template <typename Variant>
PlainRunSize find_plain_run(const char* bytes, std::size_t first, std::size_t size,
                            std::size_t max_lines, std::size_t refused_length) {
    RunState run{bytes, first, size, max_lines, refused_length};
    run.line_start = first;
    if (max_lines == 0 || first >= size) return run.result();
    std::size_t at = first;
    if constexpr (Variant::span_blocks != 0) {
        constexpr std::size_t span_bytes = Variant::span_blocks * block_bytes;
        // Spans need lines that begin in them to be short enough whatever they hold.
        if (refused_length >= span_bytes && size - at >= span_bytes) {
            for (bool opening = true; size - at >= span_bytes; opening = false, at += span_bytes) {
                const auto span = Variant::span(bytes + at, opening);
                if (span.clean) {
                    if (take_clean_span<Variant>(run, at, span.lfs)) return run.result();
                    continue;
                }
                for (std::size_t block = 0; block < Variant::span_blocks; ++block) {
                    if (take_block<Variant>(run, at + block * block_bytes)) return run.result();
                }
            }
        }
    }
    for (; at < size; at += block_bytes) {
        if (take_block<Variant>(run, at)) break;
    }
    return run.result();
}

/// Masks byte by byte, for a machine without vectors.
struct ScalarBlocks {
    static constexpr std::size_t span_blocks = 0;
    static BlockMasks masks(const char* at) {
        BlockMasks masks;
        for (unsigned i = 0; i < block_bytes; ++i) {
            const std::uint64_t bit = std::uint64_t{1} << i;
            if (at[i] == cr) masks.crs |= bit;
            if (at[i] == lf) masks.lfs |= bit;
            if (at[i] == nul || at[i] == ctrl_z) masks.others |= bit;
            if (at[i] == form_feed) masks.form_feeds |= bit;
        }
        return masks;
    }
    static std::size_t nth_bit(std::uint64_t bits, std::size_t count) {
        return nth_bit_by_bytes(bits, count);
    }
};

#if defined(__SSE2__)

/// Sixteen-byte vectors, which every x86-64 machine has.
struct Sse2Blocks {
    static constexpr std::size_t span_blocks = 2;

    static __m128i load(const char* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    }
    static std::uint64_t bits(__m128i hits) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)));
    }

    static BlockMasks masks(const char* at) {
        BlockMasks masks;
        for (unsigned part = 0; part < 4; ++part) {
            const __m128i block = load(at + 16 * part);
            const unsigned shift = 16 * part;
            masks.crs |= bits(_mm_cmpeq_epi8(block, _mm_set1_epi8(cr))) << shift;
            masks.lfs |= bits(_mm_cmpeq_epi8(block, _mm_set1_epi8(lf))) << shift;
            masks.others |= bits(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_setzero_si128()),
                                              _mm_cmpeq_epi8(block, _mm_set1_epi8(ctrl_z))))
                            << shift;
            masks.form_feeds |= bits(_mm_cmpeq_epi8(block, _mm_set1_epi8(form_feed))) << shift;
        }
        return masks;
    }

    static std::size_t nth_bit(std::uint64_t bits, std::size_t count) {
        return nth_bit_by_bytes(bits, count);
    }

    /// The span from `at`; `opening` when the run begins at `at`, so that the byte before it is
    /// not read and counts as no CR.
    static SpanMasks<span_blocks> span(const char* at, bool opening) {
        constexpr std::size_t parts = span_blocks * block_bytes / 16;
        __m128i lfs[parts];
        __m128i odd = _mm_setzero_si128();
#pragma GCC unroll 16
        for (std::size_t part = 0; part < parts; ++part) {
            const __m128i here = load(at + 16 * part);
            const __m128i before =
                part == 0 && opening ? _mm_slli_si128(here, 1) : load(at + 16 * part - 1);
            lfs[part] = _mm_cmpeq_epi8(here, _mm_set1_epi8(lf));
            const __m128i unpaired =
                _mm_xor_si128(_mm_cmpeq_epi8(before, _mm_set1_epi8(cr)), lfs[part]);
            const __m128i others =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(here, _mm_setzero_si128()),
                                          _mm_cmpeq_epi8(here, _mm_set1_epi8(ctrl_z))),
                             _mm_cmpeq_epi8(here, _mm_set1_epi8(form_feed)));
            odd = _mm_or_si128(odd, _mm_or_si128(unpaired, others));
        }
        SpanMasks<span_blocks> span;
        span.clean = _mm_movemask_epi8(odd) == 0;
        __m128i lf_anywhere = lfs[0];
#pragma GCC unroll 16
        for (std::size_t part = 1; part < parts; ++part) {
            lf_anywhere = _mm_or_si128(lf_anywhere, lfs[part]);
        }
        // In long lines most spans have no LF at all.
        if (span.clean && _mm_movemask_epi8(lf_anywhere) != 0) {
#pragma GCC unroll 16
            for (std::size_t part = 0; part < parts; ++part) {
                span.lfs[part / 4] |= bits(lfs[part]) << (16 * (part % 4));
            }
        }
        return span;
    }
};
using NarrowBlocks = Sse2Blocks;

#else
using NarrowBlocks = ScalarBlocks;
#endif

/// The bytes of a disk file that a line does not take as they come (CR, LF, NUL, Ctrl-Z) among
/// the 64 from `at` (fewer when `end` comes first), as a mask with bit i for at[i].
std::uint64_t stop_mask(const char* at, const char* end) {
#if defined(__SSE2__)
    if (end - at >= static_cast<std::ptrdiff_t>(block_bytes)) {
        // Most blocks hold no byte below 27 at all: two instructions a vector tell.
        const __m128i highest_stop = _mm_set1_epi8(ctrl_z);
        __m128i low = _mm_setzero_si128();
        for (int part = 0; part < 4; ++part) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
            low = _mm_or_si128(low, _mm_cmpeq_epi8(_mm_min_epu8(block, highest_stop), block));
        }
        if (_mm_movemask_epi8(low) == 0) return 0;
        const BlockMasks masks = Sse2Blocks::masks(at);
        return masks.crs | masks.lfs | masks.others;
    }
#endif
    std::uint64_t mask = 0;
    const auto count = std::min(end - at, static_cast<std::ptrdiff_t>(block_bytes));
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const char byte = at[i];
        if (byte == cr || byte == lf || byte == nul || byte == ctrl_z)
            mask |= std::uint64_t{1} << i;
    }
    return mask;
}

PlainRunSize find_plain_run_narrow(const char* bytes, std::size_t first, std::size_t size,
                                   std::size_t max_lines, std::size_t refused_length)
    __attribute__((flatten));
PlainRunSize find_plain_run_narrow(const char* bytes, std::size_t first, std::size_t size,
                                   std::size_t max_lines, std::size_t refused_length) {
    return find_plain_run<NarrowBlocks>(bytes, first, size, max_lines, refused_length);
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,popcnt,lzcnt")

/// 32-byte vectors and the machine's own bit counting, where it has them.
struct Avx2Blocks {
    static constexpr std::size_t span_blocks = 2;

    static __m256i load(const char* at) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    }
    static std::uint64_t bits(__m256i hits) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(hits)));
    }

    static BlockMasks masks(const char* at) {
        BlockMasks masks;
        for (unsigned part = 0; part < 2; ++part) {
            const __m256i half = load(at + 32 * part);
            const unsigned shift = 32 * part;
            masks.crs |= bits(_mm256_cmpeq_epi8(half, _mm256_set1_epi8(cr))) << shift;
            masks.lfs |= bits(_mm256_cmpeq_epi8(half, _mm256_set1_epi8(lf))) << shift;
            masks.others |= bits(_mm256_or_si256(_mm256_cmpeq_epi8(half, _mm256_setzero_si256()),
                                                 _mm256_cmpeq_epi8(half, _mm256_set1_epi8(ctrl_z))))
                            << shift;
            masks.form_feeds |= bits(_mm256_cmpeq_epi8(half, _mm256_set1_epi8(form_feed))) << shift;
        }
        return masks;
    }

    /// The place of the `count`-th set bit, by depositing one bit at the count's place among them.
    static std::size_t nth_bit(std::uint64_t bits, std::size_t count) {
        return lowest_bit_index(_pdep_u64(std::uint64_t{1} << (count - 1), bits));
    }

    /// The span from `at`; `opening` when the run begins at `at`, so that the byte before it is
    /// not read and counts as no CR.
    static SpanMasks<span_blocks> span(const char* at, bool opening) {
        // NUL, Ctrl-Z and form feed are the bytes equal to this table's entry at their low four
        // bits (bytes from 128 up look up 0).
        const __m256i odd_bytes = _mm256_setr_epi8(
            nul, -1, -1, -1, -1, -1, -1, -1, -1, -1, ctrl_z, -1, form_feed, -1, -1, -1,  //
            nul, -1, -1, -1, -1, -1, -1, -1, -1, -1, ctrl_z, -1, form_feed, -1, -1, -1);
        constexpr std::size_t parts = span_blocks * block_bytes / 32;
        __m256i lfs[parts];
        __m256i odd = _mm256_setzero_si256();
#pragma GCC unroll 16
        for (std::size_t part = 0; part < parts; ++part) {
            const __m256i here = load(at + 32 * part);
            // The bytes one before; a zero in front of the first byte of the run.
            const __m256i before =
                part == 0 && opening
                    ? _mm256_alignr_epi8(here, _mm256_permute2x128_si256(here, here, 0x08), 15)
                    : load(at + 32 * part - 1);
            lfs[part] = _mm256_cmpeq_epi8(here, _mm256_set1_epi8(lf));
            const __m256i unpaired =
                _mm256_xor_si256(_mm256_cmpeq_epi8(before, _mm256_set1_epi8(cr)), lfs[part]);
            const __m256i others = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(odd_bytes, here), here);
            odd = _mm256_or_si256(odd, _mm256_or_si256(unpaired, others));
        }
        SpanMasks<span_blocks> span;
        __m256i lf_anywhere = lfs[0];
#pragma GCC unroll 16
        for (std::size_t part = 1; part < parts; ++part) {
            lf_anywhere = _mm256_or_si256(lf_anywhere, lfs[part]);
        }
        // In long lines most spans have no LF at all: one test for both.
        if (_mm256_testz_si256(_mm256_or_si256(odd, lf_anywhere),
                               _mm256_or_si256(odd, lf_anywhere))) {
            span.clean = true;
            return span;
        }
        span.clean = _mm256_testz_si256(odd, odd) != 0;
#pragma GCC unroll 16
        for (std::size_t part = 0; part < parts; ++part) {
            span.lfs[part / 2] |= bits(lfs[part]) << (32 * (part % 2));
        }
        return span;
    }
};

PlainRunSize find_plain_run_wide(const char* bytes, std::size_t first, std::size_t size,
                                 std::size_t max_lines, std::size_t refused_length)
    __attribute__((flatten));
PlainRunSize find_plain_run_wide(const char* bytes, std::size_t first, std::size_t size,
                                 std::size_t max_lines, std::size_t refused_length) {
    return find_plain_run<Avx2Blocks>(bytes, first, size, max_lines, refused_length);
}

#pragma GCC pop_options

const bool machine_has_wide_vectors = [] {
    const CpuFeatures& cpu = cpu_features();
    return cpu.avx2 && cpu.bmi && cpu.bmi2 && cpu.popcnt && cpu.lzcnt;
}();
#endif

}  // namespace

PlainRunSize plain_run(const char* bytes, std::size_t first, std::size_t size,
                       std::size_t max_lines, std::size_t refused_length) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    if (machine_has_wide_vectors) {
        return find_plain_run_wide(bytes, first, size, max_lines, refused_length);
    }
#endif
    return find_plain_run_narrow(bytes, first, size, max_lines, refused_length);
}

std::size_t next_line_stop(const char* bytes, std::size_t from, std::size_t size) {
    for (std::size_t block = from; block < size; block += block_bytes) {
        const std::uint64_t mask = stop_mask(bytes + block, bytes + size);
        if (mask != 0) return block + lowest_bit_index(mask);
    }
    return size;
}

PlainRunSize plain_run_narrow(const char* bytes, std::size_t first, std::size_t size,
                              std::size_t max_lines, std::size_t refused_length) {
    return find_plain_run_narrow(bytes, first, size, max_lines, refused_length);
}

}  // namespace zentu::textfile
