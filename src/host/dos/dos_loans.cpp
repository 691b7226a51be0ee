// A reading file's bytes lent from a buffer of its own, read into afresh for each loan.

#include "host/dos/dos_files_posix.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "host/dos/dos_errno.hpp"
#include "host/system/system_call.hpp"

// Loans: the bytes of a file opened for reading, read into one buffer per handle and lent from
// there, so that the caller needs no copy of its own.

namespace zentu::host {

namespace {

/// The buffer's alignment: the host copies a file's bytes fastest into whole pages.
constexpr std::size_t loan_alignment = 4096;
/// The largest loan, whatever is asked, so that the buffer stays a buffer.
constexpr std::size_t most_lent_bytes = 16 * 1024 * 1024;

}  // namespace

void PosixDosFiles::LoanBuffer::Free::operator()(char* bytes) const {
    std::free(bytes);
}

char* PosixDosFiles::LoanBuffer::room(std::size_t size) {
    if (size <= size_) return bytes_.get();
    const std::size_t rounded = (size + loan_alignment - 1) / loan_alignment * loan_alignment;
    bytes_.reset(static_cast<char*>(std::aligned_alloc(loan_alignment, rounded)));
    size_ = bytes_ ? rounded : 0;
    return bytes_.get();
}

DosResult<std::optional<std::string_view>> PosixDosFiles::read_lent(DosHandle handle,
                                                                    std::size_t max_bytes) {
    const auto found = open_files_.find(handle);
    if (found == open_files_.end()) return {DosStatus::failure(DosCode::invalid_handle)};
    OpenFile& file = found->second;
    if (!file.lends || max_bytes == 0) return {};
    const std::size_t size = std::min(max_bytes, most_lent_bytes);
    // Without memory for the buffer the caller reads into its own.
    char* const room = file.loans.room(size);
    if (room == nullptr) return {};
    // The bytes lent last are overwritten only here, at the next loan. A file cut by another
    // process meanwhile simply has fewer bytes left to read.
    const ssize_t count = retry_interrupted(::read, handle, room, size);
    if (count < 0) return {dos_status_of_errno(errno, HostCall::transfer)};
    // At the end, read() tells.
    if (count == 0) return {};
    return {{}, std::string_view(room, static_cast<std::size_t>(count))};
}

}  // namespace zentu::host
