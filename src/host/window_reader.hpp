#pragma once
/// A file read window after window through mappings, the next window mapped ahead on a thread of
/// its own while the current one is read, so that making the mappings costs the reader no time.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "host/file_window.hpp"
#include "host/worker_thread.hpp"

namespace zentu::host {

class WindowReader {
public:
    explicit WindowReader(int fd) : fd_(fd) {}
    ~WindowReader();
    WindowReader(const WindowReader&) = delete;
    WindowReader& operator=(const WindowReader&) = delete;

    /// Makes [offset, offset + size) the current window, taking the one mapped ahead when it is
    /// that one; the window before is dropped. False (and no window) when the file cannot be
    /// mapped.
    bool map(std::uint64_t offset, std::size_t size);
    /// Starts mapping [offset, offset + size) ahead of the next map; nothing when the host cannot
    /// start the thread (the next map then maps it itself).
    void prepare(std::uint64_t offset, std::size_t size);
    std::string_view bytes() const { return current_->bytes(); }
    /// Whether a page of the current window vanished (the file was cut) since it was mapped.
    bool damaged() const { return current_->damaged(); }

private:
    struct Range {
        std::uint64_t offset = 0;
        std::size_t size = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };

    void work();
    /// Waits until the thread has done with the window ahead.
    void settle(std::unique_lock<std::mutex>& lock);

    int fd_;
    std::unique_ptr<FileWindow> current_ = std::make_unique<FileWindow>();
    std::unique_ptr<FileWindow> ahead_ = std::make_unique<FileWindow>();
    std::mutex mutex_;
    std::condition_variable changed_;
    Range asked_;           ///< what the window ahead is to hold
    bool pending_ = false;  ///< the thread has yet to map asked_
    bool ready_ = false;    ///< the window ahead holds asked_
    bool stopping_ = false;
    WorkerThread thread_;
};

}  // namespace zentu::host
