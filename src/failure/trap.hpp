#pragma once
/// The divide trap: a division by zero that the processor refuses in the program's code (SIGFPE)
/// becomes run-time error 11 "Division by zero".
///
/// The location of a trapped division is the faulting instruction's distance from the load base
/// of the code object that holds it (segment = high 16 bits, offset = low 16 bits). It is the same
/// in every run of one build, though not across builds.

#include <functional>

namespace zentu::failure {

/// Points SIGFPE at the divide trap, keeping the action found; a second call does nothing. False
/// when the host refuses the handler.
bool install_division_trap();

/// Puts back the SIGFPE action that `install_division_trap` found; nothing when not installed.
void remove_division_trap();

/// Runs `body` with the divide trap in place (installing it for the call when it is not, and
/// raising 7 without a location when the host refuses it). A division trap inside `body`
/// abandons it and raises 11 with the trap's location from here; other run-time errors pass
/// through. Automatic objects of the abandoned frames are not destroyed, so a trap is meant to end
/// the program. The jump point is the calling thread's own: a trap on another thread never lands
/// here. The SIGFPE action found is back in place once no thread's run is left.
void run_with_division_trap(const std::function<void()>& body);

}  // namespace zentu::failure
