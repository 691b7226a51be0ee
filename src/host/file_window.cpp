// A window of a regular file mapped into memory and moved along it.

#include "host/file_window.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>

#include "host/signals.hpp"

namespace zentu::host {

namespace {

/// The windows mapped now, as the SIGBUS guard sees them: lock-free, so that the handler may
/// read them.
struct GuardSlot {
    std::atomic<bool> taken{false};
    std::atomic<std::uintptr_t> start{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> damaged{false};
};
constexpr std::size_t guard_slots = 16;
std::array<GuardSlot, guard_slots> slots;

struct sigaction earlier_action {};

std::uintptr_t page_bytes() {
    static const auto bytes = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return bytes;
}

/// A touch of a mapped page that the file no longer covers: a page of zeros takes its place and
/// the window is marked. A fault anywhere else goes to the handler that was there before.
void on_bus_error(int signal_number, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (GuardSlot& slot : slots) {
        if (address < slot.start.load() || address >= slot.end.load()) continue;
        const std::uintptr_t page = address & ~(page_bytes() - 1);
        void* const zeros = ::mmap(reinterpret_cast<void*>(page), page_bytes(), PROT_READ,
                                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros == MAP_FAILED) break;
        slot.damaged.store(true);
        return;
    }
    if ((earlier_action.sa_flags & SA_SIGINFO) != 0 && earlier_action.sa_sigaction != nullptr) {
        earlier_action.sa_sigaction(signal_number, info, context);
        return;
    }
    // The fault comes again on return and takes its earlier (default) course; were that refused,
    // it would only come back here.
    if (!put_back_action(SIGBUS, earlier_action)) std::abort();
}

/// Whether the guard is in place; it is put there once, by the first window.
bool guard_installed() {
    static const bool installed =
        set_fault_handler(SIGBUS, on_bus_error, SA_NODEFER, earlier_action);
    return installed;
}

int take_slot() {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        bool expected = false;
        if (slots[i].taken.compare_exchange_strong(expected, true)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

FileWindow::~FileWindow() {
    unmap();
    if (slot_ >= 0) slots[static_cast<std::size_t>(slot_)].taken.store(false);
}

bool FileWindow::map(int fd, std::uint64_t offset, std::size_t size) {
    unmap();
    if (size == 0) return true;
    // Without the guard a file cut while mapped would end the program: it is read instead.
    if (!guard_installed()) return false;
    if (slot_ < 0) slot_ = take_slot();
    if (slot_ < 0) return false;
    const std::uint64_t start = offset & ~static_cast<std::uint64_t>(page_bytes() - 1);
    const auto lead = static_cast<std::size_t>(offset - start);
    void* const mapping = ::mmap(nullptr, lead + size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd,
                                 static_cast<off_t>(start));
    if (mapping == MAP_FAILED) return false;
    mapping_ = mapping;
    mapping_bytes_ = lead + size;
    bytes_ = static_cast<const char*>(mapping) + lead;
    size_ = size;
    GuardSlot& slot = slots[static_cast<std::size_t>(slot_)];
    slot.damaged.store(false);
    slot.start.store(reinterpret_cast<std::uintptr_t>(mapping));
    slot.end.store(reinterpret_cast<std::uintptr_t>(mapping) + mapping_bytes_);
    return true;
}

bool FileWindow::damaged() const {
    return slot_ >= 0 && slots[static_cast<std::size_t>(slot_)].damaged.load();
}

void FileWindow::unmap() {
    if (mapping_ == nullptr) return;
    if (slot_ >= 0) {
        GuardSlot& slot = slots[static_cast<std::size_t>(slot_)];
        slot.start.store(0);
        slot.end.store(0);
    }
    ::munmap(mapping_, mapping_bytes_);
    mapping_ = nullptr;
    mapping_bytes_ = 0;
    bytes_ = nullptr;
    size_ = 0;
}

}  // namespace zentu::host
