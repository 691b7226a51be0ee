#pragma once
/// Copying bytes without their spaces (byte 32), as the packer does to a line.

namespace zentu::textfile {

/// Copies [from, end) to `to` without its bytes 32 and returns the end of the copy; `to` has room
/// for all of [from, end), and bytes of that room past the returned end may be overwritten. Uses
/// the widest means the machine has (64-byte compression with AVX-512 VBMI2).
char* pack_bytes(const char* from, const char* end, char* to);

/// As pack_bytes, by byte shuffles of AVX2 where the machine has them (else as
/// pack_bytes_narrow), so that the road of machines without AVX-512 can be compared.
char* pack_bytes_shuffled(const char* from, const char* end, char* to);

/// As pack_bytes, by SSE2 alone whatever the machine has, so that all roads can be compared.
char* pack_bytes_narrow(const char* from, const char* end, char* to);

}  // namespace zentu::textfile
