/*
 * Checks 16-bit signed arithmetic that raises an error instead of wrapping. A table drives the
 * five operations through `apply`, each row expecting either a result or an error code together
 * with the site passed in. A second test leaves the site out and expects the line of the call.
 */
#include "failure/arithmetic.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "errors/raise_error.hpp"

namespace zentu::failure {
namespace {

enum class Operation { add, subtract, multiply, divide, remainder };

struct ArithmeticRow {
    Operation operation;
    std::int16_t left;
    std::int16_t right;
    std::int16_t result;  ///< when `error` is 0
    // 0 means that the operation must return `result`; any other value is the code it must raise.
    ErrorCode error;
};

std::int16_t apply(Operation operation, std::int16_t left, std::int16_t right, CallSite site) {
    switch (operation) {
        case Operation::add:
            return checked_add(left, right, site);
        case Operation::subtract:
            return checked_subtract(left, right, site);
        case Operation::multiply:
            return checked_multiply(left, right, site);
        case Operation::divide:
            return checked_divide(left, right, site);
        case Operation::remainder:
            return checked_remainder(left, right, site);
    }
    // Every enumerator returns above, so this only satisfies the need for a return value after the
    // switch.
    return 0;
}

constexpr std::int16_t min16 = -32768;
constexpr std::int16_t max16 = 32767;

TEST(CheckedArithmetic, ResultsAndTraps) {
    using enum Operation;
    // The rows sit on both sides of each limit: 181 * 181 = 32761 fits, while 182 * 182 = 33124
    // exceeds 32767. Quotients truncate toward zero, so -7 / 2 is -3 and the remainder keeps the
    // sign of the left operand, -1. The pair -32768 and -1 overflows for the remainder too,
    // although the mathematical remainder is 0.
    const std::vector<ArithmeticRow> rows = {
        {add, 2, 3, 5, 0},
        {add, max16, 0, max16, 0},
        {add, max16, 1, 0, error::overflow},
        {add, min16, -1, 0, error::overflow},
        {add, min16, max16, -1, 0},
        {subtract, 5, 7, -2, 0},
        {subtract, min16, 1, 0, error::overflow},
        {subtract, 0, min16, 0, error::overflow},
        {subtract, -1, max16, min16, 0},
        {multiply, 181, 181, 32761, 0},
        {multiply, 182, 182, 0, error::overflow},
        {multiply, -256, 128, min16, 0},
        {multiply, 256, 128, 0, error::overflow},
        {multiply, min16, -1, 0, error::overflow},
        {divide, 7, 2, 3, 0},
        {divide, -7, 2, -3, 0},
        {divide, 7, -2, -3, 0},
        {divide, min16, 1, min16, 0},
        {divide, max16, -1, -max16, 0},
        {divide, min16, -1, 0, error::overflow},
        {divide, 5, 0, 0, error::division_by_zero},
        {divide, 0, 0, 0, error::division_by_zero},
        {remainder, 7, 2, 1, 0},
        {remainder, -7, 2, -1, 0},
        {remainder, 7, -2, 1, 0},
        {remainder, min16, -1, 0, error::overflow},
        {remainder, 5, 0, 0, error::division_by_zero},
    };
    const CallSite site(0x1234, 0x0042);
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "operation " << static_cast<int>(row.operation) << " on "
                                        << row.left << ", " << row.right);
        std::optional<std::int16_t> result;
        std::optional<RunTimeError> raised;
        try {
            result = apply(row.operation, row.left, row.right, site);
        } catch (const RunTimeError& failure) {
            raised = failure;
        }
        if (row.error == 0) {
            // The assertion comes before `*result` is read, because a raised error leaves `result`
            // empty. The message reads `raised` only when the assertion fails, and then it holds a
            // value.
            ASSERT_FALSE(raised.has_value()) << "raised " << raised->code();
            EXPECT_EQ(*result, row.result);
        } else {
            ASSERT_TRUE(raised.has_value());
            EXPECT_EQ(raised->code(), row.error);
            EXPECT_EQ(raised->site(), site);
        }
    }
}

TEST(CheckedArithmetic, RaisesAtTheCallersLine) {
    std::optional<CallSite> raised_at;
    // Its position matters: the division is called two lines below, so the expected offset is this
    // one plus 2, and a line inserted between them breaks the test.
    const CallSite two_lines_above_the_call;
    try {
        static_cast<void>(checked_divide(1, 0));
    } catch (const RunTimeError& failure) {
        raised_at = failure.site();
    }
    ASSERT_TRUE(raised_at.has_value());
    EXPECT_EQ(raised_at->segment, two_lines_above_the_call.segment);
    EXPECT_EQ(raised_at->offset, two_lines_above_the_call.offset + 2);
}

}  // namespace
}  // namespace zentu::failure
