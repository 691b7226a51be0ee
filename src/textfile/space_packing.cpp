// Bytes copied without their spaces, by scalar and vector steps.

#include "textfile/text_bytes.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Every road keeps to one bound on its stores: the copy never runs ahead of the source, so a store
// at `to` of no more bytes than are left in the source from the current block stays inside the
// room of end - from bytes the caller gives. Bytes stored past the returned end (the unused tail of
// a vector) are inside that room and are overwritten by the next store or left as spare room.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ZENTU_PACKING_ROADS 1
#endif

namespace zentu::textfile {

namespace {

using text_byte::space;

char* copy_bytewise(const char* from, const char* end, char* to) {
    for (; from != end; ++from) {
        *to = *from;
        to += *from != space;
    }
    return to;
}

#if defined(__SSE2__)
/// The kept bytes of sixteen, each eight-byte half packed to its own start.
struct PackedHalves {
    __m128i bytes;
    unsigned low_spaces;   ///< Spaces in bytes 0..7.
    unsigned high_spaces;  ///< Spaces in bytes 8..15.
};

/// Moves the bytes whose shift holds `step` (1, 2 or 4) down by that many bytes within their
/// half, and their shifts along with them.
void move_down(__m128i& bytes, __m128i& shift, int step) {
    const __m128i bit = _mm_set1_epi8(static_cast<char>(step));
    const __m128i moving = _mm_cmpeq_epi8(_mm_and_si128(shift, bit), bit);
    bytes = _mm_or_si128(_mm_andnot_si128(moving, bytes),
                         _mm_srli_epi64(_mm_and_si128(moving, bytes), 8 * step));
    shift = _mm_or_si128(_mm_andnot_si128(moving, shift),
                         _mm_srli_epi64(_mm_and_si128(moving, shift), 8 * step));
}

/// Leaves out the spaces of `block` without a byte shuffle: each kept byte goes down by the number
/// of spaces ahead of it in its half, one bit of that number at a time from the lowest. Taking the
/// low bits first keeps the bytes in order and never lets two of them meet.
PackedHalves pack_halves(__m128i block, __m128i is_space) {
    // Running count of spaces in each half, byte by byte: what each kept byte moves down by.
    __m128i shift = _mm_and_si128(is_space, _mm_set1_epi8(1));
    shift = _mm_add_epi8(shift, _mm_slli_epi64(shift, 8));
    shift = _mm_add_epi8(shift, _mm_slli_epi64(shift, 16));
    shift = _mm_add_epi8(shift, _mm_slli_epi64(shift, 32));
    const auto low_spaces = static_cast<unsigned>(_mm_extract_epi16(shift, 3)) >> 8;
    const auto high_spaces = static_cast<unsigned>(_mm_extract_epi16(shift, 7)) >> 8;

    // Spaces become 0 and stay where they are, to be covered or left past the end.
    __m128i bytes = _mm_andnot_si128(is_space, block);
    shift = _mm_andnot_si128(is_space, shift);
    move_down(bytes, shift, 1);
    move_down(bytes, shift, 2);
    move_down(bytes, shift, 4);
    return {bytes, low_spaces, high_spaces};
}

/// SSE2 alone: sixteen bytes at a time, stored whole where there is no space among them.
char* pack_sse2(const char* from, const char* end, char* to) {
    const __m128i spaces = _mm_set1_epi8(space);
    for (; end - from >= 16; from += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i is_space = _mm_cmpeq_epi8(block, spaces);
        if (_mm_movemask_epi8(is_space) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), block);
            to += 16;
            continue;
        }
        const PackedHalves packed = pack_halves(block, is_space);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), packed.bytes);
        to += 8 - packed.low_spaces;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to),
                         _mm_unpackhi_epi64(packed.bytes, packed.bytes));
        to += 8 - packed.high_spaces;
    }
    return copy_bytewise(from, end, to);
}
#endif

#if ZENTU_PACKING_ROADS
/// For each set of kept bytes among eight (bit i for byte i), the byte indices that gather them to
/// the front, eight to a row, the lowest index in the lowest byte; the rest of the row is 0x80.
constexpr std::array<std::uint64_t, 256> gather_rows = [] {
    std::array<std::uint64_t, 256> rows{};
    for (unsigned kept = 0; kept < 256; ++kept) {
        std::uint64_t row = 0;
        unsigned filled = 0;
        for (unsigned byte = 0; byte < 8; ++byte) {
            if ((kept >> byte & 1U) == 0) continue;
            row |= std::uint64_t{byte} << (8 * filled);
            ++filled;
        }
        for (; filled < 8; ++filled) row |= std::uint64_t{0x80} << (8 * filled);
        rows[kept] = row;
    }
    return rows;
}();

#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
/// AVX2: thirty-two bytes at a time, stored whole where there is no space among them, else each
/// eight of them gathered by a byte shuffle whose indices come from gather_rows; then eight at a
/// time, then byte by byte.
char* pack_avx2(const char* from, const char* end, char* to) {
    const __m256i spaces = _mm256_set1_epi8(space);
    // Each 64-bit row indexes its own eight bytes; the shuffle works in 128-bit lanes, so the rows
    // of the upper half of each lane take 8 added.
    const __m256i lane_offsets = _mm256_setr_epi64x(0, 0x0808080808080808, 0, 0x0808080808080808);
    for (; end - from >= 32; from += 32) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        const auto kept =
            ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, spaces)));
        if (kept == 0xFFFFFFFF) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), block);
            to += 32;
            continue;
        }
        const unsigned kept0 = kept & 0xFF;
        const unsigned kept1 = kept >> 8 & 0xFF;
        const unsigned kept2 = kept >> 16 & 0xFF;
        const unsigned kept3 = kept >> 24;
        const __m256i rows = _mm256_setr_epi64x(
            static_cast<long long>(gather_rows[kept0]), static_cast<long long>(gather_rows[kept1]),
            static_cast<long long>(gather_rows[kept2]), static_cast<long long>(gather_rows[kept3]));
        const __m256i packed = _mm256_shuffle_epi8(block, _mm256_add_epi8(rows, lane_offsets));
        const __m128i low = _mm256_castsi256_si128(packed);
        const __m128i high = _mm256_extracti128_si256(packed, 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), low);
        to += __builtin_popcount(kept0);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_unpackhi_epi64(low, low));
        to += __builtin_popcount(kept1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), high);
        to += __builtin_popcount(kept2);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_unpackhi_epi64(high, high));
        to += __builtin_popcount(kept3);
    }
    const __m128i narrow_spaces = _mm_set1_epi8(space);
    for (; end - from >= 8; from += 8) {
        const __m128i block = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
        const auto kept =
            ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, narrow_spaces))) & 0xFF;
        const __m128i row = _mm_cvtsi64_si128(static_cast<long long>(gather_rows[kept]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(block, row));
        to += __builtin_popcount(kept);
    }
    return copy_bytewise(from, end, to);
}
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vbmi2,popcnt")
/// AVX-512: sixty-four bytes at a time, compressed in a register and stored whole; the last
/// block is read and written under masks, so no byte past the source or the copy is touched.
char* pack_avx512(const char* from, const char* end, char* to) {
    const __m512i spaces = _mm512_set1_epi8(space);
    for (; end - from >= 64; from += 64) {
        const __m512i block = _mm512_loadu_si512(from);
        const __mmask64 kept = _mm512_cmpneq_epi8_mask(block, spaces);
        _mm512_storeu_si512(to, _mm512_maskz_compress_epi8(kept, block));
        to += __builtin_popcountll(kept);
    }
    if (from == end) return to;
    const __mmask64 present = (std::uint64_t{1} << (end - from)) - 1;
    const __m512i block = _mm512_maskz_loadu_epi8(present, from);
    const __mmask64 kept = _mm512_mask_cmpneq_epi8_mask(present, block, spaces);
    const int count = __builtin_popcountll(kept);
    _mm512_mask_storeu_epi8(to, (std::uint64_t{1} << count) - 1,
                            _mm512_maskz_compress_epi8(kept, block));
    return to + count;
}
#pragma GCC pop_options

using Packer = char* (*)(const char*, const char*, char*);

bool machine_shuffles() {
    const CpuFeatures& cpu = cpu_features();
    return cpu.avx2 && cpu.popcnt;
}

bool machine_compresses() {
    const CpuFeatures& cpu = cpu_features();
    return cpu.avx512f && cpu.avx512bw && cpu.avx512vbmi2 && cpu.popcnt;
}

Packer shuffled_packer() {
    static const Packer packer = machine_shuffles() ? pack_avx2 : pack_sse2;
    return packer;
}

Packer widest_packer() {
    static const Packer packer = machine_compresses() ? pack_avx512 : shuffled_packer();
    return packer;
}
#endif

}  // namespace

char* pack_bytes(const char* from, const char* end, char* to) {
#if ZENTU_PACKING_ROADS
    return widest_packer()(from, end, to);
#else
    return pack_bytes_narrow(from, end, to);
#endif
}

char* pack_bytes_shuffled(const char* from, const char* end, char* to) {
#if ZENTU_PACKING_ROADS
    return shuffled_packer()(from, end, to);
#else
    return pack_bytes_narrow(from, end, to);
#endif
}

char* pack_bytes_narrow(const char* from, const char* end, char* to) {
#if defined(__SSE2__)
    return pack_sse2(from, end, to);
#else
    return copy_bytewise(from, end, to);
#endif
}

}  // namespace zentu::textfile
