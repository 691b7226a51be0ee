/*
 * Checks that a call site captured through a default argument identifies the line of the call, and
 * that its segment, a hash of the file name, is the same whatever directories come before `src/`.
 */
#include "errors/call_site.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace zentu {
namespace {

// The default argument is evaluated at each call, so the result names the caller's line and not
// this one.
CallSite caller_site(CallSite site = {}) {
    return site;
}

/// Two captures from one line.
std::pair<CallSite, CallSite> twice_from_one_line() {
    return {caller_site(), caller_site()};
}

TEST(CallSite, NamesTheCallersLine) {
    const auto [first, second] = twice_from_one_line();
    EXPECT_EQ(first, second);

    // This declaration and the next must stay on adjacent lines, because the offsets are expected
    // to differ by exactly 1.
    const CallSite here = caller_site();
    const CallSite next_line = caller_site();
    EXPECT_NE(here, next_line);
    EXPECT_EQ(here.segment, next_line.segment);
    EXPECT_EQ(next_line.offset, here.offset + 1);
    EXPECT_EQ(here.segment, CallSite::file_hash(std::source_location::current().file_name()));
}

TEST(CallSite, SegmentDoesNotDependOnWhereTheTreeIsBuilt) {
    EXPECT_EQ(CallSite::file_hash("/abs/path/src/dialogue/x.cpp"),
              CallSite::file_hash("dialogue/x.cpp"));
    EXPECT_EQ(CallSite::file_hash("/home/someone/else/src/dialogue/x.cpp"),
              CallSite::file_hash("dialogue/x.cpp"));
    EXPECT_NE(CallSite::file_hash("dialogue/x.cpp"), CallSite::file_hash("dialogue/y.cpp"));
    EXPECT_NE(CallSite::file_hash("console/x.cpp"), CallSite::file_hash("dialogue/x.cpp"));
}

}  // namespace
}  // namespace zentu
