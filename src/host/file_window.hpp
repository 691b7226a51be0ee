#pragma once
/// A window of a regular file mapped into memory and moved along it, so that the file's bytes can
/// be lent out without a copy. A file cut short by another process while it is mapped does not
/// bring the program down: the pages past its new end read as zeros, and the window tells that
/// it was damaged.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zentu::host {

class FileWindow {
public:
    FileWindow() = default;
    ~FileWindow();
    FileWindow(const FileWindow&) = delete;
    FileWindow& operator=(const FileWindow&) = delete;

    /// Maps the bytes [offset, offset + size) of the open file `fd`, dropping the window before;
    /// false (and no window) when the host cannot map the file or no guard slot is free.
    bool map(int fd, std::uint64_t offset, std::size_t size);
    /// The mapped bytes: exactly those asked for.
    std::string_view bytes() const { return {bytes_, size_}; }
    /// Whether a page of the window vanished (the file was cut) since it was mapped.
    bool damaged() const;
    void unmap();

private:
    void* mapping_ = nullptr;
    std::size_t mapping_bytes_ = 0;
    const char* bytes_ = nullptr;
    std::size_t size_ = 0;
    int slot_ = -1;  ///< the guard's record of this window
};

}  // namespace zentu::host
