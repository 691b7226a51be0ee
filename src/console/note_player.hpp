#pragma once
/// The note player: a queue of notes played one after the other in fast ticks of 2048 / 1193180 s
/// on the host clock, sent to a sound output.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "host/sound/sound_output.hpp"
#include "host/system/clock.hpp"
#include "host/system/worker_thread.hpp"

namespace zentu::console {

/// A tone as the queue holds it.
struct Note {
    std::uint16_t duration_fast_ticks = 0;
    std::uint16_t divisor = 0;  ///< for the speaker's timer channel
};

inline constexpr std::size_t note_queue_bytes = 192;
inline constexpr std::size_t note_bytes = 5;
/// A note is added only while the queue holds this many bytes or fewer.
inline constexpr std::size_t note_queue_room_bytes = 187;

/// The player's counters at one moment.
struct NotePlayerState {
    int queued_notes = 0;                    ///< notes in the queue that have not started
    std::uint16_t remaining_fast_ticks = 0;  ///< of the sounding note; 0 when none sounds
    std::size_t queue_bytes = 0;
    bool running = false;
    std::int64_t fast_tick = 0;  ///< fast ticks played since the player started
};

/// The fast ticks are played from the clock: whoever asks for the state (a tone request, the
/// beep, the driver thread) first plays every fast tick that has come, so the timing follows the
/// clock exactly, and a test clock makes it exact and instant.
class NotePlayer {
public:
    NotePlayer(host::Clock& clock, host::SoundOutput& output);
    ~NotePlayer();
    NotePlayer(const NotePlayer&) = delete;
    NotePlayer& operator=(const NotePlayer&) = delete;

    /// Starts a host thread that plays the notes as their fast ticks come, so that the sound
    /// output hears each change on time. It sleeps between changes in the clock's `wait_until`,
    /// so a test clock wakes it when its time passes the next change. False when the host cannot
    /// start a thread.
    bool start_driver();

    /// The state now, after playing the fast ticks that have come.
    NotePlayerState state();
    /// Appends a note (the caller has checked for room) and starts the player if it is stopped.
    void add(Note note);
    /// Stops the player at once: the sounding note is cut off, the queue emptied, silence.
    void stop();
    /// Sleeps until fast tick `fast_tick` (counted as in the state) of the current run is due.
    void sleep_until_fast_tick(std::int64_t fast_tick);

private:
    void catch_up();
    void play_fast_tick();
    void stop_at(std::chrono::nanoseconds at);
    std::chrono::nanoseconds fast_tick_time(std::int64_t fast_tick) const;
    std::uint8_t take_byte();
    void drive();

    host::Clock& clock_;
    host::SoundOutput& output_;
    std::mutex mutex_;
    std::array<std::uint8_t, note_queue_bytes> queue_{};
    std::size_t head_ = 0;  ///< next byte to take
    std::size_t queue_bytes_ = 0;
    int queued_notes_ = 0;
    std::uint16_t remaining_ = 0;
    bool running_ = false;
    std::chrono::nanoseconds start_{};  ///< when the player last started
    std::int64_t fast_ticks_played_ = 0;

    std::condition_variable driver_wake_;
    std::uint64_t generation_ = 0;  ///< changes on every start and stop
    bool quit_ = false;
    host::WorkerThread driver_;
};

}  // namespace zentu::console
