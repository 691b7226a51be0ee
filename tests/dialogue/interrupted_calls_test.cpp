// Every file system call that the host makes during a whole conversion, interrupted by a signal
// (EINTR) in turn at its first, a middle and its last occurrence: the host runs it again, and the
// conversion ends normally with every file complete.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion_run.hpp"
#include "support/system_call_faults.hpp"

namespace zentu::dialogue_test {
namespace {

using fakes::SystemCall;

Conversion interrupted_conversion(const Scenario& scenario, SystemCall call, int nth,
                                  fakes::SystemCallCounts& counts) {
    return convert(scenario, std::nullopt,
                   {[&] { fakes::start_interrupting(call, nth); },
                    [&] { counts = fakes::stop_interrupting(); }});
}

TEST(InterruptedCalls, AnInterruptedHostCallIsRunAgain) {
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.name());
        fakes::SystemCallCounts counts{};
        const Conversion recording = interrupted_conversion(scenario, SystemCall::open, 0, counts);
        ASSERT_TRUE(broken_guarantees(scenario, recording).empty());
        ASSERT_GT(counts[static_cast<std::size_t>(SystemCall::open)], 0)
            << "the host's calls are not wrapped";
        for (std::size_t kind = 0; kind < fakes::system_call_kinds; ++kind) {
            const auto call = static_cast<SystemCall>(kind);
            const int count = counts[kind];
            std::vector<int> points = {1, (count + 1) / 2, count};
            points.erase(std::unique(points.begin(), points.end()), points.end());
            for (const int nth : points) {
                if (nth == 0) continue;
                fakes::SystemCallCounts ignored{};
                const Conversion run = interrupted_conversion(scenario, call, nth, ignored);
                std::vector<std::string> broken = broken_guarantees(scenario, run);
                if (run.error) broken.push_back("error " + std::to_string(*run.error));
                std::string shown;
                for (const auto& what : broken) shown += "; " + what;
                EXPECT_TRUE(broken.empty())
                    << fakes::name_of(call) << " " << nth << " of " << count << shown;
            }
        }
    }
}

}  // namespace
}  // namespace zentu::dialogue_test
