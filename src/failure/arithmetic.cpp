#include "failure/arithmetic.hpp"

#include <limits>

#include "errors/raise_error.hpp"

namespace zentu::failure {
namespace {

/// The exact result, computed in a wider type, narrowed back or raised as 6.
std::int16_t narrow(int exact, CallSite site) {
    if (exact < std::numeric_limits<std::int16_t>::min() ||
        exact > std::numeric_limits<std::int16_t>::max()) {
        raise_error(error::overflow, site);
    }
    return static_cast<std::int16_t>(exact);
}

/// The divisions that the processor refuses: by zero, and the one quotient that does not fit.
void check_division(std::int16_t dividend, std::int16_t divisor, CallSite site) {
    if (divisor == 0) raise_error(error::division_by_zero, site);
    if (dividend == std::numeric_limits<std::int16_t>::min() && divisor == -1) {
        raise_error(error::overflow, site);
    }
}

}  // namespace

std::int16_t checked_add(std::int16_t left, std::int16_t right, CallSite site) {
    return narrow(left + right, site);
}

std::int16_t checked_subtract(std::int16_t left, std::int16_t right, CallSite site) {
    return narrow(left - right, site);
}

std::int16_t checked_multiply(std::int16_t left, std::int16_t right, CallSite site) {
    return narrow(left * right, site);
}

std::int16_t checked_divide(std::int16_t dividend, std::int16_t divisor, CallSite site) {
    check_division(dividend, divisor, site);
    return static_cast<std::int16_t>(dividend / divisor);
}

std::int16_t checked_remainder(std::int16_t dividend, std::int16_t divisor, CallSite site) {
    check_division(dividend, divisor, site);
    return static_cast<std::int16_t>(dividend % divisor);
}

}  // namespace zentu::failure
