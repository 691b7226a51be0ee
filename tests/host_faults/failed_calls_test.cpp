// Host calls that fail, or take nothing, where the layer above must hear of it: no spin, no
// success reported over a failure.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/dos/posix_dos_files.hpp"
#include "host/printer/printer_port.hpp"
#include "host/terminal/output_stream.hpp"
#include "support/system_call_faults.hpp"
#include "support/temp_directory.hpp"

namespace zentu::host {
namespace {

using fakes::SystemCall;

DosPath here(std::string name) {
    return {'C', false, {std::move(name)}};
}

TEST(FailedCalls, AWriteThatTakesNothingEndsTheWriteAsAFailure) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    bool written = true;
    {
        const fakes::ClearFaultsAtEnd clear;
        fakes::fail_next_calls(SystemCall::write, 0);
        written = write_all_to_fd(fds[1], "bytes");
    }
    EXPECT_FALSE(written);
    // Asked once, not again and again.
    EXPECT_EQ(fakes::faults_met(SystemCall::write), 1);
    char buffer[8];
    EXPECT_EQ(::read(fds[0], buffer, sizeof buffer), -1);  // nothing reached the pipe
    ::close(fds[0]);
    ::close(fds[1]);
}

// No room for the bytes is the "Disk full" (39) answer with the count that went out before it,
// on the plain write and the gathered one alike: never a short count reported as success.
TEST(FailedCalls, AWriteWithoutRoomAnswersDiskFull) {
    struct Row {
        SystemCall call;
        int error_number;  ///< 0: the call takes nothing
    };
    const Row rows[] = {
        {SystemCall::write, ENOSPC}, {SystemCall::write, EDQUOT},  {SystemCall::write, EFBIG},
        {SystemCall::write, 0},      {SystemCall::writev, ENOSPC}, {SystemCall::writev, EFBIG},
        {SystemCall::writev, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.call == SystemCall::write ? "write, " : "writev, ") +
                     (row.error_number == 0 ? "nothing taken" : strerrorname_np(row.error_number)));
        fakes::TempDirectory dir;
        PosixDosFiles files(dir.path().string());
        const auto made = files.create(here("out.txt"));
        ASSERT_TRUE(made.ok());
        ASSERT_EQ(files.write(made.value, "before").value, 6U);
        const std::string_view pieces[] = {"one", "two"};
        DosResult<std::size_t> written;
        {
            const fakes::ClearFaultsAtEnd clear;
            fakes::fail_next_calls(row.call, row.error_number);
            written = row.call == SystemCall::write ? files.write(made.value, "bytes")
                                                    : files.write_gathered(made.value, pieces);
        }
        EXPECT_FALSE(written.ok());
        EXPECT_EQ(written.status.code, DosCode::disk_full);
        EXPECT_EQ(written.value, 0U);
        EXPECT_TRUE(files.close(made.value).ok());
        EXPECT_EQ(dir.read("out.txt"), "before");
    }
}

TEST(FailedCalls, RenameThatCannotDropTheOldNameFailsAndKeepsOneName) {
    fakes::TempDirectory dir;
    dir.write("old.txt", "text");
    PosixDosFiles files(dir.path().string());
    DosStatus status;
    {
        const fakes::ClearFaultsAtEnd clear;
        // A file system that lacks the no-replace rename, and an old name that will not go.
        fakes::fail_next_calls(SystemCall::renameat2, EINVAL);
        fakes::fail_next_calls(SystemCall::unlink, EPERM);
        status = files.rename(here("old.txt"), here("new.txt"));
    }
    EXPECT_EQ(status.code, DosCode::access_denied);
    EXPECT_EQ(dir.read("old.txt"), "text");
    EXPECT_FALSE(dir.exists("new.txt"));
}

TEST(FailedCalls, CommandSetUpThatFailsIsThePrintersFailureAndStartsNothing) {
    const std::vector<std::pair<SystemCall, const char*>> rows = {
        {SystemCall::spawn_adddup2, "standard input from the pipe"},
        {SystemCall::spawn_addopen, "standard output to /dev/null"},
        {SystemCall::spawn_setsigmask, "no signal blocked"},
        {SystemCall::spawn_setpgroup, "a process group of its own"},
    };
    for (const auto& [function, step] : rows) {
        SCOPED_TRACE(step);
        fakes::TempDirectory dir;
        const auto marker = dir / "started";
        PrinterPort port({PrinterTarget::Kind::command, "cat > '" + marker.string() + "'"});
        PrinterStatus sent = PrinterStatus::ok;
        {
            const fakes::ClearFaultsAtEnd clear;
            fakes::fail_next_calls(function, ENOMEM);
            sent = port.send("x");
        }
        port.close();  // waits for a command that did start
        EXPECT_EQ(sent, PrinterStatus::other_failure);
        EXPECT_EQ(fakes::faults_met(function), 1);
        EXPECT_FALSE(dir.exists("started"));
    }
}

}  // namespace
}  // namespace zentu::host
