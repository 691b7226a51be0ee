#pragma once
/// The checks of the start-up that come before the program's own code: the DOS version and the
/// numeric support's NO87 variable.

#include <functional>
#include <string_view>

namespace zentu::failure {

struct DosVersion {
    int major = 5;
    int minor = 0;  ///< in hundredths: version 2.10 is major 2, minor 10
};

/// The version the host reports.
inline constexpr DosVersion host_dos_version{5, 0};

enum class StartUpVerdict {
    run,               ///< go on to the main routine
    end_silently,      ///< DOS 1: the program ends at once, writing nothing
    requires_dos_2_10  ///< DOS 2.00 to 2.09: the program ends with the version report
};

/// Runs the checks in their order. `no87` is the value of the environment variable NO87 (null
/// when it is unset): its text after leading spaces, when not empty, is written with CR LF, and
/// no coprocessor is used (the host's numeric support cannot fail, so nothing else follows).
/// `write` is the reports' output path. The version report itself is the caller's.
StartUpVerdict check_start_up(DosVersion version, const char* no87,
                              const std::function<void(std::string_view)>& write);

}  // namespace zentu::failure
