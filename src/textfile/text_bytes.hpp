#pragma once
/// The bytes that the DOS text conventions give a meaning of their own, and their upper case.

#include "host/system/ascii_case.hpp"

namespace zentu::textfile::text_byte {

inline constexpr char nul = 0;
inline constexpr char lf = 10;
inline constexpr char form_feed = 12;
inline constexpr char cr = 13;
inline constexpr char ctrl_z = 26;  ///< the end of a disk file's text
inline constexpr char space = 32;

}  // namespace zentu::textfile::text_byte

namespace zentu::textfile {
/// The host's one ASCII upper case, for the layers above that do not include the host.
using host::ascii_upper;
}  // namespace zentu::textfile
