#pragma once
/// Copying bytes without their spaces (byte 32), as the packer does to a line.

namespace zentu::textfile {

/// Copies [from, end) to `to` without its bytes 32 and returns the end of the copy; `to` has room
/// for all of [from, end). Uses the widest means the machine has.
char* pack_bytes(const char* from, const char* end, char* to);

/// As pack_bytes, by sixteen-byte vectors whatever the machine has, so that both roads can be
/// compared.
char* pack_bytes_narrow(const char* from, const char* end, char* to);

}  // namespace zentu::textfile
