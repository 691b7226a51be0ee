#include "host/terminal/signal_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace zentu::host {
namespace {

/// One answer of the stand-in write: bytes taken, or -1 with an errno.
struct Answer {
    ssize_t result;
    int error_number = 0;
};

std::vector<Answer> script;
std::size_t calls = 0;
std::string taken;

/// Answers from `script`, then takes everything; gives up after a hundred calls, so that a
/// writer that loops for ever shows as a failed test instead of a hang.
ssize_t scripted_write(int, const void* bytes, std::size_t count) {
    const std::size_t call = calls++;
    if (call >= 100) return -1;
    const Answer answer = call < script.size() ? script[call] : Answer{static_cast<ssize_t>(count)};
    if (answer.result < 0) {
        errno = answer.error_number;
        return -1;
    }
    const auto length = std::min(count, static_cast<std::size_t>(answer.result));
    taken.append(static_cast<const char*>(bytes), length);
    return static_cast<ssize_t>(length);
}

TEST(WriteFromSignal, FinishesWhatCanBeWrittenAndEndsOnWhatCannot) {
    // A pipe that always has room: a wait for room ends at once.
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    struct Row {
        const char* what;
        std::vector<Answer> answers;
        bool written_all;
        std::string taken;
        std::size_t calls;
    };
    const std::vector<Row> rows = {
        {"one write", {}, true, "restore", 1},
        {"partial writes", {{3}, {2}}, true, "restore", 3},
        {"interrupted", {{-1, EINTR}, {-1, EINTR}}, true, "restore", 3},
        {"a write that takes nothing", {{2}, {0}}, false, "re", 2},
        {"hung up", {{-1, EIO}}, false, "", 1},
        {"full, then room", {{-1, EAGAIN}, {4}}, true, "restore", 3},
        {"full for ever", std::vector<Answer>(100, {-1, EAGAIN}), false, "",
         static_cast<std::size_t>(room_waits) + 1},
    };
    for (const Row& row : rows) {
        script = row.answers;
        calls = 0;
        taken.clear();
        errno = ENOTTY;
        EXPECT_EQ(write_from_signal(ends[1], "restore", scripted_write), row.written_all)
            << row.what;
        EXPECT_EQ(taken, row.taken) << row.what;
        EXPECT_EQ(calls, row.calls) << row.what;
        EXPECT_EQ(errno, ENOTTY) << row.what << ": errno is kept";
    }
    ::close(ends[0]);
    ::close(ends[1]);
}

}  // namespace
}  // namespace zentu::host
