#include "host/system/system_call.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace zentu::host {
namespace {

/// One answer of a scripted call: what it returns and the errno it leaves (-1: errno untouched).
struct Answer {
    long result;
    int error_number;
};

/// A call that gives its scripted answers one after the other and counts its runs.
class ScriptedCall {
public:
    explicit ScriptedCall(std::vector<Answer> answers) : answers_(std::move(answers)) {}
    long operator()() {
        const Answer answer = answers_.at(runs_++);
        if (answer.error_number >= 0) errno = answer.error_number;
        return answer.result;
    }
    std::size_t runs() const { return runs_; }

private:
    std::vector<Answer> answers_;
    std::size_t runs_ = 0;
};

TEST(RetryInterrupted, RunsTheCallAgainOnlyWhileItIsInterrupted) {
    struct Row {
        std::string name;
        std::vector<Answer> answers;
        long result;
        int error_number;
        std::size_t runs;
    };
    const std::vector<Row> rows = {
        {"success at once", {{5, -1}}, 5, 0, 1},
        {"interrupted twice", {{-1, EINTR}, {-1, EINTR}, {7, -1}}, 7, 0, 3},
        {"another failure", {{-1, EIO}}, -1, EIO, 1},
        {"interrupted, then another failure", {{-1, EINTR}, {-1, EAGAIN}}, -1, EAGAIN, 2},
        {"an answer of 0 is no failure", {{0, EINTR}}, 0, EINTR, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedCall call(row.answers);
        EXPECT_EQ(retry_interrupted([&] { return call(); }), row.result);
        EXPECT_EQ(errno, row.error_number);
        EXPECT_EQ(call.runs(), row.runs);
    }
}

TEST(RetryInterrupted, PointerAnswersAndErrorNumberAnswers) {
    int target = 0;
    int runs = 0;
    // A null answer with errno untouched (a directory's end) is not taken for an interrupt, even
    // when an interrupt left EINTR in errno before.
    errno = EINTR;
    EXPECT_EQ(retry_interrupted([&]() -> int* {
                  ++runs;
                  return nullptr;
              }),
              nullptr);
    EXPECT_EQ(runs, 1);
    runs = 0;
    EXPECT_EQ(retry_interrupted([&]() -> int* {
                  if (++runs < 3) {
                      errno = EINTR;
                      return nullptr;
                  }
                  return &target;
              }),
              &target);
    EXPECT_EQ(runs, 3);

    // Calls that answer their error number, as clock_nanosleep does.
    runs = 0;
    EXPECT_EQ(retry_interrupted_code([&] { return ++runs < 3 ? EINTR : 0; }), 0);
    EXPECT_EQ(runs, 3);
    runs = 0;
    EXPECT_EQ(retry_interrupted_code([&] { return ++runs, ETIMEDOUT; }), ETIMEDOUT);
    EXPECT_EQ(runs, 1);

    // The arguments reach every run as they were given.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    EXPECT_EQ(retry_interrupted(::write, fds[1], "ab", std::size_t{2}), 2);
    char bytes[2];
    EXPECT_EQ(retry_interrupted(::read, fds[0], bytes, sizeof bytes), 2);
    EXPECT_EQ(std::string(bytes, 2), "ab");
    EXPECT_EQ(close_descriptor(fds[0]), 0);
    EXPECT_EQ(close_descriptor(fds[1]), 0);
    // A descriptor closed already is a failure that is told.
    EXPECT_EQ(close_descriptor(fds[1]), -1);
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace zentu::host
