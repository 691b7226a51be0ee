#pragma once
/// What a call raises: the run-time error, or nothing when it returns.

#include <optional>
#include <utility>

#include "errors/error_codes.hpp"
#include "errors/raise_error.hpp"

namespace zentu::fakes {

/// The run-time error that `call` raises; empty when it returns.
template <typename Call>
std::optional<RunTimeError> raised_by(Call&& call) {
    try {
        std::forward<Call>(call)();
    } catch (const RunTimeError& failure) {
        return failure;
    }
    return std::nullopt;
}

/// The code of the error that `call` raises; `error::none` when it returns.
template <typename Call>
ErrorCode code_raised_by(Call&& call) {
    const auto failure = raised_by(std::forward<Call>(call));
    return failure ? failure->code() : error::none;
}

}  // namespace zentu::fakes
