// A file read window after window through mappings, the next mapped ahead.

#include "host/window_reader.hpp"

namespace zentu::host {

// Reads through one window while a worker thread maps the next. The mutex guards the request and
// its flags; pending_ hands the window ahead to the worker, and the reader leaves it alone until
// settle sees the flag cleared. The destructor sets stopping_, wakes the worker and joins it.
WindowReader::~WindowReader() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void WindowReader::settle(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [this] { return !pending_; });
}

bool WindowReader::map(std::uint64_t offset, std::size_t size) {
    {
        std::unique_lock lock(mutex_);
        settle(lock);
        // Offset and size must both match; otherwise the window ahead stays ready for a later call
        // and this range is mapped here.
        if (ready_ && asked_ == Range{offset, size}) {
            ready_ = false;
            std::swap(current_, ahead_);
            return true;
        }
    }
    return current_->map(fd_, offset, size);
}

void WindowReader::prepare(std::uint64_t offset, std::size_t size) {
    if (!thread_.joinable()) {
        thread_ = start_worker_thread([this] { work(); });
        if (!thread_.joinable()) return;
    }
    {
        std::unique_lock lock(mutex_);
        settle(lock);
        asked_ = {offset, size};
        pending_ = true;
        ready_ = false;
    }
    changed_.notify_all();
}

void WindowReader::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ || stopping_; });
        if (stopping_) return;
        const Range range = asked_;
        // Mapping runs unlocked, which is sound because pending_ is still true and keeps map from
        // swapping the windows.
        lock.unlock();
        // Also drops the window that was current before the last swap.
        const bool mapped = ahead_->map(fd_, range.offset, range.size);
        lock.lock();
        pending_ = false;
        ready_ = mapped;
        changed_.notify_all();
    }
}

}  // namespace zentu::host
