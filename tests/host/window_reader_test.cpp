#include "host/window_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_directory.hpp"
#include "support/thread_signals.hpp"

namespace zentu::host {
namespace {

TEST(WindowReader, WindowsMappedAheadOrNotShowTheFileAsItIs) {
    fakes::TempDirectory dir;
    std::string text;
    for (int i = 0; text.size() < 600'000; ++i) text += std::to_string(i) + ",";
    dir.write("in.txt", text);
    const int fd = ::open((dir / "in.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct Step {
        std::uint64_t offset;
        std::size_t size;
        bool prepare_next;  ///< the window after it, of the same size, is mapped ahead
    };
    // Windows in order as a reader takes them, one asked for elsewhere than prepared, one of
    // another size than prepared, and a last one prepared but never asked for.
    const std::vector<Step> steps = {
        {0, 100'000, true},    {100'000, 100'000, true}, {350'000, 4096, true},
        {354'096, 5000, true}, {359'096, 240'000, true},
    };
    {
        WindowReader reader(fd);
        for (const Step& step : steps) {
            ASSERT_TRUE(reader.map(step.offset, step.size));
            EXPECT_EQ(reader.bytes(), std::string_view(text).substr(step.offset, step.size))
                << "window at " << step.offset;
            EXPECT_FALSE(reader.damaged());
            if (step.prepare_next) reader.prepare(step.offset + step.size, step.size);
        }
    }
    ::close(fd);
}

TEST(WindowReader, TheMappingThreadLeavesSignalsToTheMainThreadButTakesItsFaults) {
    if (!fakes::threads_counted_exactly) GTEST_SKIP() << "the sanitizer runs a thread of its own";
    fakes::TempDirectory dir;
    dir.write("in.txt", std::string(3 * 4096, 'x'));
    const int fd = ::open((dir / "in.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        const auto before = fakes::thread_ids();
        WindowReader reader(fd);
        ASSERT_TRUE(reader.map(0, 4096));
        reader.prepare(4096, 4096);
        // Mapped ahead: the thread has run, with the mask it keeps.
        ASSERT_TRUE(reader.map(4096, 4096));
        EXPECT_EQ(reader.bytes(), std::string(4096, 'x'));
        const auto mapping = fakes::new_threads(before, fakes::thread_ids());
        ASSERT_EQ(mapping.size(), 1u);
        const std::uint64_t blocked = fakes::blocked_signals(mapping.front());
        for (const int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGTSTP, SIGWINCH})
            EXPECT_TRUE(fakes::blocks(blocked, signal_number)) << strsignal(signal_number);
        for (const int signal_number : {SIGBUS, SIGSEGV, SIGFPE})
            EXPECT_FALSE(fakes::blocks(blocked, signal_number)) << strsignal(signal_number);
    }
    ::close(fd);
}

}  // namespace
}  // namespace zentu::host
