#include "textfile/channel.hpp"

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

#include "failure/raise_error.hpp"
#include "textfile/dos_answers.hpp"
#include "textfile/text_files.hpp"

namespace zentu::textfile {

namespace {

constexpr char cr = 13;
constexpr char lf = 10;
constexpr char nul = 0;
constexpr char ctrl_z = 26;
constexpr char form_feed = 12;
constexpr char space = 32;

/// Bytes that stop the scan for plain line bytes; byte 26 only on a disk file.
constexpr std::array<bool, 256> stops(bool disk) {
    std::array<bool, 256> table{};
    table[static_cast<unsigned char>(cr)] = true;
    table[static_cast<unsigned char>(lf)] = true;
    table[static_cast<unsigned char>(nul)] = true;
    table[static_cast<unsigned char>(ctrl_z)] = disk;
    return table;
}
constexpr std::array<bool, 256> disk_stops = stops(true);
constexpr std::array<bool, 256> device_stops = stops(false);

/// The bytes of a disk file that a line does not take as they come (CR, LF, NUL, Ctrl-Z) among
/// the 64 from `at` (fewer when `end` comes first), as a mask with bit i for at[i].
std::uint64_t stop_mask(const char* at, const char* end) {
    constexpr std::ptrdiff_t block_bytes = 64;
#if defined(__SSE2__)
    if (end - at >= block_bytes) {
        // Most blocks hold no byte below 27 at all: two instructions a vector tell.
        const __m128i highest_stop = _mm_set1_epi8(ctrl_z);
        __m128i low = _mm_setzero_si128();
        for (int part = 0; part < 4; ++part) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
            low = _mm_or_si128(low, _mm_cmpeq_epi8(_mm_min_epu8(block, highest_stop), block));
        }
        if (_mm_movemask_epi8(low) == 0) return 0;
        const __m128i crs = _mm_set1_epi8(cr);
        const __m128i lfs = _mm_set1_epi8(lf);
        const __m128i nuls = _mm_setzero_si128();
        const __m128i ctrl_zs = _mm_set1_epi8(ctrl_z);
        std::uint64_t mask = 0;
        for (int part = 0; part < 4; ++part) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
            const __m128i line_ends =
                _mm_or_si128(_mm_cmpeq_epi8(block, crs), _mm_cmpeq_epi8(block, lfs));
            const __m128i others =
                _mm_or_si128(_mm_cmpeq_epi8(block, nuls), _mm_cmpeq_epi8(block, ctrl_zs));
            const auto hits =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(line_ends, others)));
            mask |= static_cast<std::uint64_t>(hits) << (16 * part);
        }
        return mask;
    }
#endif
    std::uint64_t mask = 0;
    const std::ptrdiff_t count = std::min(end - at, block_bytes);
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        if (disk_stops[static_cast<unsigned char>(at[i])]) mask |= std::uint64_t{1} << i;
    }
    return mask;
}

/// Finds the stops of a disk file's buffer in order, a 64-byte mask at a time, so that short
/// lines cost a few instructions each.
template <typename Blocks>
class StopScanner {
public:
    StopScanner(const char* bytes, std::size_t size) : bytes_(bytes), size_(size), block_(size) {}

    /// The offset of the first stop at or after `from`, or the size when there is none.
    std::size_t next_stop(std::size_t from) {
        while (from < size_) {
            if (from < block_ || from - block_ >= 64) {
                block_ = from;
                mask_ = Blocks::stops(bytes_ + from, bytes_ + size_);
            }
            const std::uint64_t ahead = mask_ >> (from - block_);
            if (ahead != 0) return from + static_cast<std::size_t>(__builtin_ctzll(ahead));
            from = block_ + 64;
        }
        return size_;
    }

private:
    const char* bytes_;
    std::size_t size_;
    std::size_t block_;  ///< where the mask starts; `size_` before the first one
    std::uint64_t mask_ = 0;
};

/// The bytes of 64 from `at` that matter to a run of plain lines, as masks with bit i for at[i].
struct BlockMasks {
    std::uint64_t crs = 0;
    std::uint64_t lfs = 0;
    std::uint64_t stops = 0;  ///< CR, LF, NUL and Ctrl-Z
};

BlockMasks block_masks(const char* at) {
    BlockMasks masks;
#if defined(__SSE2__)
    const __m128i crs = _mm_set1_epi8(cr);
    const __m128i lfs = _mm_set1_epi8(lf);
    const __m128i nuls = _mm_setzero_si128();
    const __m128i ctrl_zs = _mm_set1_epi8(ctrl_z);
    const auto bits = [](__m128i hits) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)));
    };
    for (int part = 0; part < 4; ++part) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
        const __m128i cr_hits = _mm_cmpeq_epi8(block, crs);
        const __m128i lf_hits = _mm_cmpeq_epi8(block, lfs);
        const __m128i other_hits =
            _mm_or_si128(_mm_cmpeq_epi8(block, nuls), _mm_cmpeq_epi8(block, ctrl_zs));
        const int shift = 16 * part;
        masks.crs |= bits(cr_hits) << shift;
        masks.lfs |= bits(lf_hits) << shift;
        masks.stops |= bits(_mm_or_si128(_mm_or_si128(cr_hits, lf_hits), other_hits)) << shift;
    }
#else
    for (int i = 0; i < 64; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (at[i] == cr) masks.crs |= bit;
        if (at[i] == lf) masks.lfs |= bit;
        if (disk_stops[static_cast<unsigned char>(at[i])]) masks.stops |= bit;
    }
#endif
    return masks;
}

/// Lines and bytes of a run of plain lines.
struct PlainRun {
    std::size_t lines = 0;
    std::size_t bytes = 0;
};

/// The plain lines (see Channel::copy_plain_lines) at the start of the 64 bytes from `at`, which
/// begin with a line, taken whole: at most `max_lines`, and none when anything in them asks for a
/// closer look. Short lines go a block at a time instead of one by one.
template <typename Blocks>
PlainRun plain_lines_in_block(const char* at, std::size_t max_lines) {
    const BlockMasks masks = Blocks::masks(at);
    // A CR LF pair is marked on its CR; a CR in the last byte pairs with nothing here.
    std::uint64_t pairs = masks.crs & (masks.lfs >> 1);
    if (pairs == 0) return {};
    if (static_cast<std::size_t>(__builtin_popcountll(pairs)) > max_lines) {
        // Keep the first max_lines pairs.
        std::uint64_t rest = pairs;
        for (std::size_t i = 1; i < max_lines; ++i) rest &= rest - 1;
        const std::uint64_t last = rest & (~rest + 1);
        pairs &= (last << 1) - 1;
    }
    const auto covered = static_cast<unsigned>(63 - __builtin_clzll(pairs)) + 2;
    const std::uint64_t inside =
        covered == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << covered) - 1;
    // Every CR, LF, NUL and Ctrl-Z inside belongs to one of the pairs...
    if ((masks.stops & inside) != (pairs | (pairs << 1))) return {};
    // ... and no line of one byte is a form feed.
    const std::uint64_t line_starts = (std::uint64_t{1} | (pairs << 2)) & inside;
    for (std::uint64_t short_lines = line_starts & (pairs >> 1); short_lines != 0;
         short_lines &= short_lines - 1) {
        if (at[__builtin_ctzll(short_lines)] == form_feed) return {};
    }
    return {static_cast<std::size_t>(__builtin_popcountll(pairs)), covered};
}

/// The run of plain lines from offset `first` of `bytes` [0, size): at most `max_lines` lines,
/// each shorter than `refused_length`.
template <typename Blocks>
PlainRun find_plain_run(const char* bytes, std::size_t first, std::size_t size,
                        std::size_t max_lines, std::size_t refused_length) {
    StopScanner<Blocks> stops(bytes, size);
    std::size_t next = first;
    std::size_t lines = 0;
    // Lines far below the length bound can go a 64-byte block at a time.
    const bool blocks = refused_length > 64;
    while (lines < max_lines) {
        if (blocks && size - next >= 64) {
            const PlainRun run = plain_lines_in_block<Blocks>(bytes + next, max_lines - lines);
            if (run.lines > 0) {
                lines += run.lines;
                next += run.bytes;
                continue;
            }
        }
        const std::size_t line_end = stops.next_stop(next);
        // A plain line ends in CR LF, both inside the buffer; every other stop is read_line's.
        if (size - line_end < 2 || bytes[line_end] != cr || bytes[line_end + 1] != lf) break;
        const std::size_t length = line_end - next;
        if (length >= refused_length) break;
        if (length == 1 && bytes[next] == form_feed) break;
        next = line_end + 2;
        ++lines;
    }
    return {lines, next - first};
}

/// The masks by sixteen-byte vectors, which every x86-64 machine has.
struct Sse2Blocks {
    static std::uint64_t stops(const char* at, const char* end) { return stop_mask(at, end); }
    static BlockMasks masks(const char* at) { return block_masks(at); }
};

PlainRun find_plain_run_by_default(const char* bytes, std::size_t first, std::size_t size,
                                   std::size_t max_lines, std::size_t refused_length)
    __attribute__((flatten));
PlainRun find_plain_run_by_default(const char* bytes, std::size_t first, std::size_t size,
                                   std::size_t max_lines, std::size_t refused_length) {
    return find_plain_run<Sse2Blocks>(bytes, first, size, max_lines, refused_length);
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,popcnt,lzcnt")

/// The masks by 32-byte vectors and the machine's own bit counting, where it has them.
struct Avx2Blocks {
    static std::uint64_t stops(const char* at, const char* end) {
        if (end - at < 64) return stop_mask(at, end);
        const __m256i low_half = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i high_half = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
        const __m256i highest_stop = _mm256_set1_epi8(ctrl_z);
        const __m256i low =
            _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(low_half, highest_stop), low_half),
                            _mm256_cmpeq_epi8(_mm256_min_epu8(high_half, highest_stop), high_half));
        if (_mm256_movemask_epi8(low) == 0) return 0;
        const auto half_stops = [](__m256i half) {
            const __m256i line_ends =
                _mm256_or_si256(_mm256_cmpeq_epi8(half, _mm256_set1_epi8(cr)),
                                _mm256_cmpeq_epi8(half, _mm256_set1_epi8(lf)));
            const __m256i others =
                _mm256_or_si256(_mm256_cmpeq_epi8(half, _mm256_setzero_si256()),
                                _mm256_cmpeq_epi8(half, _mm256_set1_epi8(ctrl_z)));
            return static_cast<std::uint64_t>(
                static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(line_ends, others))));
        };
        return half_stops(low_half) | (half_stops(high_half) << 32);
    }
    static BlockMasks masks(const char* at) {
        BlockMasks masks;
        for (int part = 0; part < 2; ++part) {
            const __m256i half =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32 * part));
            const __m256i cr_hits = _mm256_cmpeq_epi8(half, _mm256_set1_epi8(cr));
            const __m256i lf_hits = _mm256_cmpeq_epi8(half, _mm256_set1_epi8(lf));
            const __m256i other_hits =
                _mm256_or_si256(_mm256_cmpeq_epi8(half, _mm256_setzero_si256()),
                                _mm256_cmpeq_epi8(half, _mm256_set1_epi8(ctrl_z)));
            const auto bits = [](__m256i hits) {
                return static_cast<std::uint64_t>(
                    static_cast<unsigned>(_mm256_movemask_epi8(hits)));
            };
            const int shift = 32 * part;
            masks.crs |= bits(cr_hits) << shift;
            masks.lfs |= bits(lf_hits) << shift;
            masks.stops |= bits(_mm256_or_si256(_mm256_or_si256(cr_hits, lf_hits), other_hits))
                           << shift;
        }
        return masks;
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

/// The run of plain lines by the widest vectors the machine has.
PlainRun plain_run(const char* bytes, std::size_t first, std::size_t size, std::size_t max_lines,
                   std::size_t refused_length) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    if (machine_has_wide_vectors) {
        return find_plain_run_wide(bytes, first, size, max_lines, refused_length);
    }
#endif
    return find_plain_run_by_default(bytes, first, size, max_lines, refused_length);
}

/// Copies [from, end) to `to` without its bytes 32 and returns the end of the copy; `to` has room
/// for all of [from, end).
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

/// Copies [from, end) to `to` without its bytes 32, by the fastest means the machine has.
char* pack_bytes(const char* from, const char* end, char* to) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    if (machine_gathers) return gather_without_spaces(from, end, to);
#endif
    return copy_without_spaces(from, end, to);
}

/// The shortest line that read_line refuses: assembling a line needs room for about twice its
/// length in the string memory (14), and no line reaches 32,767 bytes (5).
std::size_t first_refused_length(std::size_t string_memory_bytes) {
    return std::min(string_memory_bytes / 2 + 1, longest_line_bytes + 1);
}

/// A character device moves one byte at a time; its output goes out line by line.
constexpr std::size_t device_input_bytes = 1;
constexpr std::size_t device_output_bytes = 512;

}  // namespace

Channel::Channel(host::DosFiles& files, std::int16_t open_mode, host::DosHandle handle,
                 bool character_device, FullName full_name,
                 std::optional<host::FileIdentity> identity)
    : files_(files),
      mode_(open_mode),
      handle_(handle),
      character_device_(character_device),
      full_name_(std::move(full_name)),
      identity_(identity) {
    if (open_mode == mode::input) {
        buffer_.resize(character_device ? device_input_bytes : disk_transfer_bytes);
    } else if (open_mode == mode::output) {
        buffer_.resize(character_device ? device_output_bytes : disk_transfer_bytes);
        truncation_pending_ = !character_device;
    }
}

Channel::Channel(host::DosFiles& files, std::int16_t open_mode, DeviceWord word, DevicePort* port)
    : files_(files), mode_(open_mode), character_device_(true), device_word_(word), port_(port) {
    buffer_.resize(device_input_bytes);
}

bool Channel::refill(CallSite site) {
    if (!more_data_) return false;
    position_ = 0;
    fill_ = 0;
    if (device_word_) {
        const auto byte = port_ != nullptr ? port_->receive(site) : std::nullopt;
        if (!byte) {
            more_data_ = false;
            return false;
        }
        buffer_[0] = *byte;
        fill_ = 1;
        return true;
    }
    const auto delivered = files_.read(handle_, buffer_);
    if (!delivered.ok()) raise_error(transfer_error(delivered.status, character_device_), site);
    if (delivered.value == 0) {
        more_data_ = false;
        return false;
    }
    fill_ = delivered.value;
    return true;
}

int Channel::next_byte(CallSite site) {
    if (position_ == fill_ && !refill(site)) return end;
    const char byte = buffer_[position_++];
    if (byte == ctrl_z && !character_device_) {
        // Nothing after the first Ctrl-Z of a disk file is ever handed out.
        --position_;
        fill_ = position_;
        more_data_ = false;
        return end;
    }
    return static_cast<unsigned char>(byte);
}

std::int16_t Channel::end_of_file(CallSite site) {
    if (mode_ != mode::input) return 0;
    if (next_byte(site) == end) return -1;
    --position_;
    return 0;
}

void Channel::append_checked(std::string& line, std::string_view bytes, std::size_t memory,
                             CallSite site) const {
    const std::size_t length = line.size() + bytes.size();
    if (length >= first_refused_length(memory)) {
        const bool without_room = memory / 2 + 1 < longest_line_bytes + 1;
        raise_error(without_room ? error::out_of_string_space : error::illegal_function_call, site);
    }
    line.append(bytes);
}

std::string Channel::read_line(std::size_t string_memory_bytes, CallSite site) {
    if (next_byte(site) == end) raise_error(error::input_past_end, site);
    --position_;
    std::string line;
    for (;;) {
        // Plain bytes go into the line a run at a time.
        const std::size_t start = position_;
        std::size_t scan = start;
        if (character_device_) {
            while (scan < fill_ && !device_stops[static_cast<unsigned char>(buffer_[scan])]) ++scan;
        } else {
            scan = StopScanner<Sse2Blocks>(buffer_.data(), fill_).next_stop(start);
        }
        if (scan > start) {
            append_checked(line, std::string_view(buffer_.data() + start, scan - start),
                           string_memory_bytes, site);
            position_ = scan;
        }
        const int byte = next_byte(site);
        if (byte == end) return line;
        if (byte == cr) {
            const int after = next_byte(site);
            if (after != end && after != lf) --position_;
            return line;
        }
        if (byte == lf) {
            // An LF stays in the line, with the LFs right after it and a CR that follows them.
            append_checked(line, std::string_view(&lf, 1), string_memory_bytes, site);
            int after = next_byte(site);
            while (after == lf) {
                append_checked(line, std::string_view(&lf, 1), string_memory_bytes, site);
                after = next_byte(site);
            }
            if (after == cr) {
                append_checked(line, std::string_view(&cr, 1), string_memory_bytes, site);
            } else if (after != end) {
                --position_;
            }
            continue;
        }
        if (byte == nul) continue;
        const char plain = static_cast<char>(byte);  // Ctrl-Z from a character device
        append_checked(line, std::string_view(&plain, 1), string_memory_bytes, site);
    }
}

inline WriteOutFailure Channel::put(std::string_view bytes) {
    if (bytes.size() <= buffer_.size() - fill_) [[likely]] {
        // The common case: the bytes fit the buffer as they are.
        if (!bytes.empty()) std::memcpy(buffer_.data() + fill_, bytes.data(), bytes.size());
        fill_ += bytes.size();
        return {};
    }
    return put_in_pieces(bytes);
}

WriteOutFailure Channel::put_in_pieces(std::string_view bytes) {
    while (!bytes.empty()) {
        if (fill_ == buffer_.size()) {
            if (auto failure = write_out()) return *failure;
        }
        const std::size_t count = std::min(bytes.size(), buffer_.size() - fill_);
        std::memcpy(buffer_.data() + fill_, bytes.data(), count);
        fill_ += count;
        bytes.remove_prefix(count);
    }
    return {};
}

WriteOutFailure Channel::put_without_spaces(std::string_view bytes) {
    while (!bytes.empty()) {
        if (fill_ == buffer_.size()) {
            if (auto failure = write_out()) return *failure;
        }
        // Packing only shrinks the bytes, so a piece as large as the free room always fits.
        const std::size_t count = std::min(bytes.size(), buffer_.size() - fill_);
        const char* const copy_end =
            pack_bytes(bytes.data(), bytes.data() + count, buffer_.data() + fill_);
        fill_ = static_cast<std::size_t>(copy_end - buffer_.data());
        bytes.remove_prefix(count);
    }
    return {};
}

LineRun Channel::copy_plain_lines(Channel& out, std::size_t max_lines, bool drop_spaces,
                                  bool form_feed_first, std::size_t string_memory_bytes) {
    static constexpr char form_feed_line[] = {form_feed, cr, lf};
    const PlainRun found = plain_run(buffer_.data(), position_, fill_, max_lines,
                                     first_refused_length(string_memory_bytes));
    if (found.lines == 0) return {};
    const std::string_view run(buffer_.data() + position_, found.bytes);
    position_ += found.bytes;
    if (form_feed_first) {
        if (auto failure = out.put(std::string_view(form_feed_line, sizeof form_feed_line))) {
            return {found.lines, failure};
        }
    }
    // Plain lines read and written again are the same bytes: the run goes over as it stands.
    return {found.lines, drop_spaces ? out.put_without_spaces(run) : out.put(run)};
}

WriteOutFailure Channel::write_line(std::string_view text, CallSite site) {
    static constexpr char line_end[] = {cr, lf};
    if (device_word_) {
        if (port_ != nullptr) {
            std::string bytes(text);
            bytes.append(line_end, sizeof line_end);
            port_->send(bytes, site);
        }
        return {};
    }
    if (character_device_) {
        // Byte 26 is never written to a character device.
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t stop = std::min(text.find(ctrl_z, at), text.size());
            if (auto failure = put(text.substr(at, stop - at))) return failure;
            at = stop + 1;
        }
        if (auto failure = put(std::string_view(line_end, sizeof line_end))) return failure;
        return write_out().value_or(WriteOutFailure{});
    }
    if (auto failure = put(text)) return failure;
    return put(std::string_view(line_end, sizeof line_end));
}

std::optional<WriteOutFailure> Channel::write_out() {
    if (truncation_pending_) {
        truncation_pending_ = false;
        const auto cut = files_.truncate(handle_);
        if (!cut.ok()) return WriteOutFailure{transfer_error(cut, character_device_), false};
    }
    if (fill_ == 0) return std::nullopt;
    const auto written = files_.write(handle_, std::string_view(buffer_.data(), fill_));
    if (!written.ok()) {
        // The bytes the host took before the failure are not handed to it again.
        const std::size_t taken = std::min(written.value, fill_);
        std::memmove(buffer_.data(), buffer_.data() + taken, fill_ - taken);
        fill_ -= taken;
        return WriteOutFailure{transfer_error(written.status, character_device_), false};
    }
    if (written.value < fill_) {
        return WriteOutFailure{character_device_ ? error::device_io_error : error::disk_full, true};
    }
    fill_ = 0;
    return std::nullopt;
}

}  // namespace zentu::textfile
