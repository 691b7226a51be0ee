/*
 * Sends text through FdOutputStream into real pipes, one that fills up while a thread drains it
 * and one whose reading end is gone.
 */
#include "host/terminal/output_stream.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

namespace zentu::host {
namespace {

TEST(FdOutputStream, WritesEveryByteThroughAFullPipe) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // Non-blocking and far larger than the pipe's buffer: the writer has to wait and go on.
    ASSERT_EQ(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
    std::string data(1 << 20, 'x');
    // A letter at every 4093rd place, such as 'l' at 4093 (4093 % 26 is 11), makes lost or swapped
    // blocks show among the x's.
    for (std::size_t i = 0; i < data.size(); i += 4093) data[i] = static_cast<char>('a' + i % 26);
    std::string received;
    std::thread reader([&] {
        char buffer[8192];
        ssize_t got;
        while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0)
            received.append(buffer, static_cast<std::size_t>(got));
    });
    {
        FdOutputStream stream(fds[1]);
        stream.write(data);
        ::close(fds[1]);
    }
    // The reader's loop ends only when the writing end is closed, so the close has to come before
    // this join.
    reader.join();
    ::close(fds[0]);
    EXPECT_EQ(received, data);
}

TEST(FdOutputStream, AClosedPipeDropsTheBytes) {
    // By default SIGPIPE would kill the test program; ignored, it leaves the write to fail with an
    // error.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[0]);
    FdOutputStream stream(fds[1]);
    stream.write("lost");
    EXPECT_FALSE(write_all_to_fd(fds[1], "lost"));
    ::close(fds[1]);
    std::signal(SIGPIPE, previous);
}

}  // namespace
}  // namespace zentu::host
