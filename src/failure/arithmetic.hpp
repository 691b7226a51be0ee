#pragma once
/// The program's integer arithmetic on signed 16-bit values. The processor's traps become
/// run-time errors raised at the caller's site: 6 "Overflow" for a result outside -32768 to 32767,
/// 11 "Division by zero" for a zero divisor.

#include <cstdint>

#include "errors/call_site.hpp"

namespace zentu::failure {

[[nodiscard]] std::int16_t checked_add(std::int16_t left, std::int16_t right, CallSite site = {});
[[nodiscard]] std::int16_t checked_subtract(std::int16_t left, std::int16_t right,
                                            CallSite site = {});
[[nodiscard]] std::int16_t checked_multiply(std::int16_t left, std::int16_t right,
                                            CallSite site = {});

/// The quotient truncated toward zero; raises 11 for a zero divisor, 6 for -32768 / -1.
[[nodiscard]] std::int16_t checked_divide(std::int16_t dividend, std::int16_t divisor,
                                          CallSite site = {});

/// The remainder of `checked_divide`, with the dividend's sign; raises as `checked_divide` does.
[[nodiscard]] std::int16_t checked_remainder(std::int16_t dividend, std::int16_t divisor,
                                             CallSite site = {});

}  // namespace zentu::failure
