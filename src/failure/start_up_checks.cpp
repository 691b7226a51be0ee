// The start-up checks of the DOS version and NO87.

#include "failure/start_up_checks.hpp"

#include <algorithm>
#include <string>

namespace zentu::failure {

StartUpVerdict check_start_up(DosVersion version, const char* no87,
                              const std::function<void(std::string_view)>& write) {
    if (version.major < 2) return StartUpVerdict::end_silently;
    if (no87 != nullptr) {
        std::string_view value(no87);
        // With only spaces the search gives npos, which min cuts to the length: "  " loses 2
        // characters and nothing is written.
        value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
        if (!value.empty()) {
            write(value);
            write("\r\n");
        }
    }
    // Tested after NO87, so version 2.05 (minor 5) still writes that text before its refusal.
    if (version.major == 2 && version.minor < 10) return StartUpVerdict::requires_dos_2_10;
    return StartUpVerdict::run;
}

}  // namespace zentu::failure
