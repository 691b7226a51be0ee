/*
 * Feeds FdByteInput from real descriptors and compares what comes out of read_byte, byte by byte,
 * with what went in. A helper drains the input until it answers nullopt, so one string comparison
 * covers order, 0 bytes and the end together. The sources are pipes, blocking and non-blocking,
 * and a temporary file. The last test also goes through the process-wide redraw request and its
 * wake descriptor, which it has to leave empty again.
 */
#include "host/keyboard/keyboard_input.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "host/system/signals.hpp"

namespace zentu::host {
namespace {

using namespace std::chrono_literals;

/// Everything `input` gives up to its end.
std::string read_all(ByteInput& input) {
    std::string bytes;
    while (const std::optional<std::uint8_t> byte = input.read_byte())
        bytes.push_back(static_cast<char>(*byte));
    return bytes;
}

/// More than one read's worth, with 0 bytes and every byte value in it.
std::string sample_bytes() {
    std::string bytes;
    // Stepping by 7, which shares no factor with 256, goes through the 256 byte values before it
    // repeats: 0, 7, 14 and so on up to 252, then 3.
    for (int i = 0; i < 10000; ++i) bytes.push_back(static_cast<char>(i * 7 % 256));
    return bytes;
}

TEST(FdByteInput, EveryByteOfAPipeOrAFileInOrderThenTheEndForGood) {
    const std::string data = sample_bytes();
    for (const bool from_file : {false, true}) {
        int read_fd = -1;
        if (from_file) {
            std::FILE* file = std::tmpfile();
            ASSERT_NE(file, nullptr);
            ASSERT_EQ(::write(::fileno(file), data.data(), data.size()),
                      static_cast<ssize_t>(data.size()));
            // The duplicate keeps the unnamed temporary file alive after fclose. It shares the
            // file offset, which the write left at the end, so without the lseek the first read
            // would meet the end at once.
            read_fd = ::dup(::fileno(file));
            std::fclose(file);
            ASSERT_EQ(::lseek(read_fd, 0, SEEK_SET), 0);
        } else {
            int fds[2];
            ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
            // No one reads yet, so the 10000 bytes have to fit into the pipe's buffer; a larger
            // sample would block here for good.
            ASSERT_EQ(::write(fds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
            ::close(fds[1]);
            read_fd = fds[0];
        }
        FdByteInput input(read_fd);
        EXPECT_EQ(read_all(input), data) << from_file;
        EXPECT_EQ(input.read_byte(), std::nullopt) << from_file;
        EXPECT_EQ(input.read_byte(), std::nullopt) << from_file;
        ::close(read_fd);
    }
}

TEST(FdByteInput, WaitsForBytesStillToComeEvenOnANonBlockingPipe) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    std::thread writer([fd = fds[1]] {
        for (const char* part : {"ab", std::string_view("\0c", 2).data()}) {
            // The pause lets the reader find the pipe empty with its writer still open, which a
            // non-blocking read reports as an error and not as the end.
            std::this_thread::sleep_for(20ms);
            // The length is fixed at 2 because the second part begins with a 0 byte, where a
            // string function would stop.
            if (::write(fd, part, 2) != 2) return;
        }
        ::close(fd);
    });
    FdByteInput input(fds[0]);
    EXPECT_EQ(read_all(input), std::string("ab\0c", 4));
    EXPECT_EQ(input.read_byte(), std::nullopt);
    writer.join();
    ::close(fds[0]);
}

TEST(FdByteInput, AWakeThatEndsNothingIsUsedUpAndTheWaitGoesOn) {
    // A resize while the program waits for redirected input wakes the wait: the wake is taken
    // out of the pipe, or every later wait would return at once and spin.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    request_redraw();
    ASSERT_EQ(::write(fds[1], "k", 1), 1);
    FdByteInput input(fds[0]);
    EXPECT_EQ(input.read_byte(), std::uint8_t{'k'});
    pollfd wake{wake_fd(), POLLIN, 0};
    // With no timeout, poll answers the number of ready descriptors, so 0 means that the wake has
    // been read out.
    EXPECT_EQ(::poll(&wake, 1, 0), 0) << "the wake is still there";
    EXPECT_TRUE(take_redraw_request()) << "the request is the display's to take";
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace zentu::host
