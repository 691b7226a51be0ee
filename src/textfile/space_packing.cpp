#include "textfile/space_packing.hpp"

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

constexpr char space = 32;

char* copy_without_spaces(const char* from, const char* end, char* to) {
#if defined(__SSE2__)
    const __m128i spaces = _mm_set1_epi8(space);
    while (end - from >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(block, spaces)) == 0) {
            // The copy never runs ahead of the source, so sixteen bytes always fit.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), block);
            to += 16;
            from += 16;
            continue;
        }
        for (const char* const block_end = from + 16; from != block_end; ++from) {
            *to = *from;
            to += *from != space;
        }
    }
#endif
    for (; from != end; ++from) {
        *to = *from;
        to += *from != space;
    }
    return to;
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,popcnt")
/// As copy_without_spaces: 32 bytes at a time where there is no space among them, else eight at
/// a time with the machine's bit gathering.
char* gather_without_spaces(const char* from, const char* end, char* to) {
    constexpr std::uint64_t low_bits = 0x7F7F7F7F7F7F7F7Full;
    constexpr std::uint64_t spaces = 0x2020202020202020ull;
    const __m256i space_vector = _mm256_set1_epi8(space);
    // The copy never runs ahead of the source, so whatever is stored always fits.
    while (end - from >= 32) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, space_vector)) == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), block);
            to += 32;
            from += 32;
            continue;
        }
        for (const char* const block_end = from + 32; from != block_end; from += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, from, sizeof word);
            // The top bit of each byte tells whether it differs from 32.
            const std::uint64_t differs = word ^ spaces;
            const std::uint64_t kept_tops =
                (((differs & low_bits) + low_bits) | differs) & ~low_bits;
            const std::uint64_t packed = _pext_u64(word, (kept_tops >> 7) * 0xFF);
            std::memcpy(to, &packed, sizeof packed);
            to += __builtin_popcountll(kept_tops);
        }
    }
    return copy_without_spaces(from, end, to);
}
#pragma GCC pop_options

const bool machine_gathers = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
                             __builtin_cpu_supports("popcnt");
#endif

}  // namespace

char* pack_bytes(const char* from, const char* end, char* to) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    if (machine_gathers) return gather_without_spaces(from, end, to);
#endif
    return copy_without_spaces(from, end, to);
}

char* pack_bytes_narrow(const char* from, const char* end, char* to) {
    return copy_without_spaces(from, end, to);
}

}  // namespace zentu::textfile
