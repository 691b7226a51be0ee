// The speaker on the system's default sound device. The sound library is loaded at run time, so
// that the program starts and runs, silently, where the library, a sound server or a device is
// missing. The note timing never depends on the device: a writer thread renders whatever the
// player has set last, paced by the device's own clock.

#include <dlfcn.h>

#include <array>
#include <condition_variable>
#include <cstdarg>
#include <mutex>

#include "host/sound/sound_output.hpp"
#include "host/sound/square_wave.hpp"
#include "host/system/worker_thread.hpp"

namespace zentu::host {
namespace {

// The few entry points of the PCM interface, with their documented signatures.
struct Pcm;
using PcmOpen = int (*)(Pcm** pcm, const char* name, int stream, int mode);
using PcmSetParams = int (*)(Pcm* pcm, int format, int access, unsigned int channels,
                             unsigned int rate, int soft_resample, unsigned int latency_us);
using PcmWritei = long (*)(Pcm* pcm, const void* buffer, unsigned long frames);
using PcmRecover = int (*)(Pcm* pcm, int err, int silent);
using PcmDrop = int (*)(Pcm* pcm);
using PcmClose = int (*)(Pcm* pcm);
using ErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                              const char* fmt, ...);
using SetErrorHandler = int (*)(ErrorHandler handler);

constexpr int stream_playback = 0;
constexpr int format_s16_le = 2;
constexpr int access_rw_interleaved = 3;
constexpr unsigned int device_latency_us = 30000;
/// Frames per write: 5 ms.
constexpr std::size_t chunk_frames = sound_sample_rate_hz / 200;
/// Silent writes after a tone ends, so that the device plays the last tone out: 60 ms.
constexpr int trailing_silent_chunks = 12;

/// The library writes its complaints to standard error, over the program's screen; they go
/// nowhere instead.
void quiet_errors(const char*, int, const char*, int, const char*, ...) {}

struct SoundLibrary {
    void* handle = nullptr;
    PcmOpen open = nullptr;
    PcmSetParams set_params = nullptr;
    PcmWritei writei = nullptr;
    PcmRecover recover = nullptr;
    PcmDrop drop = nullptr;
    PcmClose close = nullptr;

    template <typename F>
    bool bind(F& function, const char* name) {
        void* symbol = ::dlsym(handle, name);
        // Casting a data pointer to a function pointer is how dlsym is used.
        function = reinterpret_cast<F>(symbol);
        return symbol != nullptr;
    }

    bool load() {
        handle = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return false;
        SetErrorHandler set_error_handler = nullptr;
        if (bind(set_error_handler, "snd_lib_error_set_handler")) set_error_handler(quiet_errors);
        return bind(open, "snd_pcm_open") && bind(set_params, "snd_pcm_set_params") &&
               bind(writei, "snd_pcm_writei") && bind(recover, "snd_pcm_recover") &&
               bind(drop, "snd_pcm_drop") && bind(close, "snd_pcm_close");
    }
};

class DeviceSoundOutput final : public SoundOutput {
public:
    explicit DeviceSoundOutput(SoundLibrary library) : library_(library) {}
    ~DeviceSoundOutput() override { finish({}); }
    DeviceSoundOutput(const DeviceSoundOutput&) = delete;
    DeviceSoundOutput& operator=(const DeviceSoundOutput&) = delete;

    void tone(std::uint16_t divisor, std::chrono::nanoseconds) override {
        std::lock_guard lock(mutex_);
        if (finished_) return;
        divisor_ = divisor;
        sounding_ = true;
        ++changes_;
        // Without a thread the speaker stays silent; the next tone tries again.
        if (!writer_.joinable()) writer_ = start_worker_thread([this] { write_loop(); });
        wake_.notify_one();
    }

    void silence(std::chrono::nanoseconds) override {
        std::lock_guard lock(mutex_);
        sounding_ = false;
        ++changes_;
    }

    void finish(std::chrono::nanoseconds) override {
        {
            std::lock_guard lock(mutex_);
            if (finished_) return;
            finished_ = true;
            sounding_ = false;
        }
        wake_.notify_one();
        if (writer_.joinable()) writer_.join();
    }

private:
    void write_loop() {
        Pcm* pcm = nullptr;
        if (library_.open(&pcm, "default", stream_playback, 0) < 0) return;
        if (library_.set_params(pcm, format_s16_le, access_rw_interleaved, 1, sound_sample_rate_hz,
                                1, device_latency_us) < 0) {
            library_.close(pcm);
            return;
        }
        SquareWave wave;
        std::array<std::int16_t, chunk_frames> chunk{};
        std::uint64_t seen_changes = 0;
        int silent_chunks_left = 0;
        bool usable = true;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                // Idle while nothing sounds and the last tone has been played out.
                wake_.wait(lock, [&] {
                    return finished_ || sounding_ || changes_ != seen_changes ||
                           silent_chunks_left > 0;
                });
                if (finished_) break;
                if (changes_ != seen_changes) {
                    seen_changes = changes_;
                    if (sounding_) {
                        wave.set_divisor(divisor_);
                    } else {
                        wave.set_silent();
                        silent_chunks_left = trailing_silent_chunks;
                    }
                }
            }
            if (wave.silent()) --silent_chunks_left;
            wave.render(chunk);
            if (usable) usable = write_chunk(pcm, chunk);
        }
        // No tone outlasts the program: what the device still holds is dropped.
        library_.drop(pcm);
        library_.close(pcm);
    }

    bool write_chunk(Pcm* pcm, const std::array<std::int16_t, chunk_frames>& chunk) {
        long written = library_.writei(pcm, chunk.data(), chunk.size());
        if (written < 0) {
            // An underrun after an idle spell, or a suspended device.
            if (library_.recover(pcm, static_cast<int>(written), 1) < 0) return false;
            written = library_.writei(pcm, chunk.data(), chunk.size());
        }
        return written >= 0 || library_.recover(pcm, static_cast<int>(written), 1) >= 0;
    }

    SoundLibrary library_;
    std::mutex mutex_;
    std::condition_variable wake_;
    WorkerThread writer_;
    std::uint16_t divisor_ = 0;
    bool sounding_ = false;
    bool finished_ = false;
    std::uint64_t changes_ = 0;
};

}  // namespace

std::unique_ptr<SoundOutput> make_device_sound_output() {
    SoundLibrary library;
    if (!library.load()) {
        if (library.handle != nullptr) ::dlclose(library.handle);
        return std::make_unique<NoSound>();
    }
    return std::make_unique<DeviceSoundOutput>(library);
}

}  // namespace zentu::host
