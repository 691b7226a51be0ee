// The speaker recorded into a WAV file: 48 kHz, 16-bit, mono PCM.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <ratio>
#include <vector>

#include "host/sound/sound_output.hpp"
#include "host/sound/square_wave.hpp"
#include "host/system/clock.hpp"
#include "host/system/system_call.hpp"

namespace zentu::host {
namespace {

constexpr std::size_t header_bytes = 44;
constexpr std::uint16_t bits_per_sample = 16;
constexpr std::uint16_t channel_count = 1;
/// Samples rendered per write while catching up with a long note.
constexpr std::int64_t chunk_samples = 4800;

// Low byte first, as WAV requires, whatever the host's byte order: 0x1234 is stored as 34 12.
void put_u16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

std::array<std::uint8_t, header_bytes> wav_header(std::uint32_t data_bytes) {
    std::array<std::uint8_t, header_bytes> header{};
    std::uint8_t* h = header.data();
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 header bytes plus the samples.
    put_u32(h + 4, 36 + data_bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_u32(h + 16, 16);
    put_u16(h + 20, 1);  // PCM
    put_u16(h + 22, channel_count);
    put_u32(h + 24, sound_sample_rate_hz);
    // Bytes per second: 48000 * 1 * 16 / 8 = 96000.
    put_u32(h + 28, sound_sample_rate_hz * channel_count * bits_per_sample / 8);
    put_u16(h + 32, channel_count * bits_per_sample / 8);
    put_u16(h + 34, bits_per_sample);
    std::memcpy(h + 36, "data", 4);
    put_u32(h + 40, data_bytes);
    return header;
}

// Repeats after a short write from where it stopped. A write of 0 bytes counts as failure, so the
// loop cannot spin. The explicit offset lets the header be rewritten without disturbing where
// samples go.
bool write_all_at(int fd, const void* bytes, std::size_t size, off_t offset) {
    const auto* data = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = retry_interrupted(::pwrite, fd, data, size, offset);
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
    return true;
}

// Owns the descriptor. Once `finish` or `fail` has closed it, fd_ is -1 and every later call
// returns at once. The destructor closes a descriptor still open but renders nothing more, so only
// `finish` writes the last stretch of sound.
class WavSoundOutput final : public SoundOutput {
public:
    explicit WavSoundOutput(int fd) : fd_(fd) {}
    ~WavSoundOutput() override {
        if (fd_ >= 0) close_descriptor(fd_);
    }
    WavSoundOutput(const WavSoundOutput&) = delete;
    WavSoundOutput& operator=(const WavSoundOutput&) = delete;

    void tone(std::uint16_t divisor, std::chrono::nanoseconds at) override {
        if (fd_ < 0) return;
        // The first tone sets time zero of the recording, so the wait before it is not recorded.
        if (!started_) {
            started_ = true;
            start_ = at;
        }
        // The samples before `at` belong to the previous wave, so they must be written before the
        // divisor changes.
        render_until(at);
        wave_.set_divisor(divisor);
    }

    void silence(std::chrono::nanoseconds at) override {
        if (fd_ < 0 || !started_) return;
        render_until(at);
        wave_.set_silent();
    }

    void finish(std::chrono::nanoseconds at) override {
        if (fd_ < 0) return;
        if (started_) render_until(at);
        close_descriptor(fd_);
        fd_ = -1;
    }

private:
    /// Writes the samples up to the moment `at` with the wave as it is, then the header.
    void render_until(std::chrono::nanoseconds at) {
        // The target is a total counted from start_, not from the last call, so rounding down
        // never adds up over many notes: 10 ms gives 480 samples.
        const std::int64_t target =
            at < start_ ? 0 : whole_periods<std::ratio<1, sound_sample_rate_hz>>(at - start_);
        // A moment at or before what is already written adds nothing and leaves the file as it is.
        if (target <= written_samples_) return;
        while (written_samples_ < target) {
            // Keeps the buffer small during long notes: 10000 samples go out as 4800, 4800 and
            // 400.
            const std::int64_t count = std::min(chunk_samples, target - written_samples_);
            buffer_.resize(static_cast<std::size_t>(count));
            wave_.render(buffer_);
            const auto offset =
                static_cast<off_t>(header_bytes) + static_cast<off_t>(written_samples_ * 2);
            if (!write_all_at(fd_, buffer_.data(), buffer_.size() * sizeof(std::int16_t), offset)) {
                fail();
                return;
            }
            written_samples_ += count;
        }
        // The header always tells the length written so far, so a program ended by a signal still
        // leaves a complete file.
        const auto data_bytes = static_cast<std::uint32_t>(written_samples_ * 2);
        const auto header = wav_header(data_bytes);
        // Written after the samples, so the header never counts samples that are not yet in the
        // file.
        if (!write_all_at(fd_, header.data(), header.size(), 0)) fail();
    }

    void fail() {
        close_descriptor(fd_);
        fd_ = -1;
    }

    int fd_;
    bool started_ = false;
    std::chrono::nanoseconds start_{};
    std::int64_t written_samples_ = 0;
    SquareWave wave_;
    std::vector<std::int16_t> buffer_;
};

}  // namespace

// The header for zero samples goes in at once, so a run without any tone still leaves a valid,
// empty recording. On success the returned output takes over the descriptor.
std::unique_ptr<SoundOutput> make_wav_sound_output(const std::string& path) {
    const int fd =
        retry_interrupted(::open, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::make_unique<NoSound>();
    const auto header = wav_header(0);
    if (!write_all_at(fd, header.data(), header.size(), 0)) {
        close_descriptor(fd);
        return std::make_unique<NoSound>();
    }
    return std::make_unique<WavSoundOutput>(fd);
}

}  // namespace zentu::host
