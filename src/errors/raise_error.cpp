// Raising a numbered run-time error at its call site.

#include "errors/raise_error.hpp"

namespace zentu {

void raise_error(ErrorCode code, CallSite site) {
    throw RunTimeError(code, site);
}

void raise_error_without_location(ErrorCode code) {
    throw RunTimeError(code, std::nullopt);
}

void end_normally() {
    throw NormalEnd();
}

void end_by_signal(int signal_number) {
    throw NormalEnd(128 + signal_number);
}

}  // namespace zentu
