// The note player: the queue of notes and the driver thread that plays them in fast ticks.

#include "console/note_player.hpp"

#include <algorithm>

namespace zentu::console {

namespace {
// First byte of every queued note. play_fast_tick takes a note off queued_notes_ only when this
// byte is not 0.
constexpr std::uint8_t tone_flag = 1;
}  // namespace

NotePlayer::NotePlayer(host::Clock& clock, host::SoundOutput& output)
    : clock_(clock), output_(output) {}

// quit_ is set under the mutex, so the driver cannot check it, miss the wake-up and then sleep on.
// The join comes before the members that drive() uses are destroyed.
NotePlayer::~NotePlayer() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    driver_wake_.notify_all();
    if (driver_.joinable()) driver_.join();
}

bool NotePlayer::start_driver() {
    if (!driver_.joinable()) driver_ = host::start_worker_thread([this] { drive(); });
    return driver_.joinable();
}

NotePlayerState NotePlayer::state() {
    std::lock_guard lock(mutex_);
    catch_up();
    return {queued_notes_, remaining_, queue_bytes_, running_, fast_ticks_played_};
}

// Catches up first: if the last note has already run out, the player stops there and this note
// starts a new run from now. Room is the caller's check, since from 187 bytes the five added here
// end exactly at 192.
void NotePlayer::add(Note note) {
    std::lock_guard lock(mutex_);
    catch_up();
    // Low byte first: a duration of 300 is stored as 44, 1 and read back as 44 + 1 * 256.
    const std::uint8_t bytes[note_bytes] = {
        tone_flag,
        static_cast<std::uint8_t>(note.duration_fast_ticks & 0xFF),
        static_cast<std::uint8_t>(note.duration_fast_ticks >> 8),
        static_cast<std::uint8_t>(note.divisor & 0xFF),
        static_cast<std::uint8_t>(note.divisor >> 8),
    };
    for (const std::uint8_t byte : bytes) {
        queue_[(head_ + queue_bytes_) % note_queue_bytes] = byte;
        ++queue_bytes_;
    }
    ++queued_notes_;
    // A new run counts from fast tick 0 with nothing sounding, so its first note starts when fast
    // tick 1 is due, not at once.
    if (!running_) {
        running_ = true;
        start_ = clock_.now();
        fast_ticks_played_ = 0;
        ++generation_;
        driver_wake_.notify_all();
    }
}

void NotePlayer::stop() {
    std::lock_guard lock(mutex_);
    catch_up();
    stop_at(clock_.now());
}

// Only the deadline is read under the mutex; sleeping with it held would block the driver and
// every other caller.
void NotePlayer::sleep_until_fast_tick(std::int64_t fast_tick) {
    std::chrono::nanoseconds deadline;
    {
        std::lock_guard lock(mutex_);
        deadline = fast_tick_time(fast_tick);
    }
    clock_.sleep_until(deadline);
}

void NotePlayer::catch_up() {
    if (!running_) return;
    const auto now = clock_.now();
    const std::int64_t due =
        now < start_ ? 0 : host::whole_periods<host::FastTicks::period>(now - start_);
    while (running_ && fast_ticks_played_ < due) {
        // With 5 left and 10 due, 4 are skipped, and the tick that ends the note goes through
        // play_fast_tick. With 5 left and 3 due, 3 are skipped and 2 remain.
        if (remaining_ > 1) {
            // Ticks that only count the sounding note down are passed over at once.
            const std::int64_t skip =
                std::min<std::int64_t>(remaining_ - 1, due - fast_ticks_played_);
            remaining_ = static_cast<std::uint16_t>(remaining_ - skip);
            fast_ticks_played_ += skip;
            continue;
        }
        ++fast_ticks_played_;
        play_fast_tick();
    }
}

// Ends the sounding note and starts the next in the same tick, or stops on an empty queue. A
// duration of 0 lasts one tick, like a duration of 1.
void NotePlayer::play_fast_tick() {
    if (remaining_ != 0) {
        --remaining_;
        if (remaining_ != 0) return;
    }
    // The time the tick was due, not the present time, so a late catch-up still gives the output
    // exact times.
    const auto at = fast_tick_time(fast_ticks_played_);
    if (queue_bytes_ == 0) {
        stop_at(at);
        return;
    }
    const std::uint8_t flag = take_byte();
    const std::uint8_t duration_low = take_byte();
    const std::uint8_t duration_high = take_byte();
    const std::uint8_t divisor_low = take_byte();
    const std::uint8_t divisor_high = take_byte();
    if (flag != 0) --queued_notes_;
    remaining_ = static_cast<std::uint16_t>(duration_low | duration_high << 8);
    // The new pitch starts at once: consecutive notes follow without a gap.
    output_.tone(static_cast<std::uint16_t>(divisor_low | divisor_high << 8), at);
}

std::uint8_t NotePlayer::take_byte() {
    const std::uint8_t byte = queue_[head_];
    head_ = (head_ + 1) % note_queue_bytes;
    --queue_bytes_;
    return byte;
}

// Silence is sent only if the player was running. The tick count stays as it was until add()
// starts the next run.
void NotePlayer::stop_at(std::chrono::nanoseconds at) {
    queue_bytes_ = 0;
    head_ = 0;
    queued_notes_ = 0;
    remaining_ = 0;
    if (!running_) return;
    running_ = false;
    ++generation_;
    output_.silence(at);
    driver_wake_.notify_all();
}

std::chrono::nanoseconds NotePlayer::fast_tick_time(std::int64_t fast_tick) const {
    return start_ + host::period_start<host::FastTicks::period>(fast_tick);
}

void NotePlayer::drive() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (!running_) {
            driver_wake_.wait(lock);
            continue;
        }
        catch_up();
        if (!running_) continue;
        // The next fast tick that starts a note or stops the player.
        const std::int64_t next = fast_ticks_played_ + std::max<std::int64_t>(remaining_, 1);
        // A stop followed by a new start leaves running_ true, so the wait compares the generation
        // to notice that its deadline belongs to an old run.
        const std::uint64_t generation = generation_;
        clock_.wait_until(driver_wake_, lock, fast_tick_time(next),
                          [&] { return quit_ || generation_ != generation; });
    }
}

}  // namespace zentu::console
