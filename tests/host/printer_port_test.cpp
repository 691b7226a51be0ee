// The host's parallel printers: a file, a command through a pipe, nothing, and failures.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "host/printer/printer_port.hpp"
#include "support/process_group.hpp"
#include "support/temp_directory.hpp"

namespace zentu::host {
namespace {

PrinterTarget path_target(const std::filesystem::path& path) {
    return {PrinterTarget::Kind::path, path.string()};
}

PrinterTarget command_target(const std::string& command) {
    return {PrinterTarget::Kind::command, command};
}

std::atomic<int> signals_handled{0};

void count_signal(int) {
    ++signals_handled;
}

/// Whether thread `tid` is waiting in system call `number` now, as the kernel shows it; nullopt
/// when the kernel does not show it.
std::optional<bool> waits_in(pid_t tid, long number) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    std::string first;
    if (!(in >> first)) return std::nullopt;
    return first == std::to_string(number);
}

TEST(PrinterPort, FileReceivesTheBytesAppended) {
    fakes::TempDirectory dir;
    dir.write("printer", "before:");
    PrinterPort port(path_target(dir / "printer"));
    EXPECT_EQ(port.send("\f"), PrinterStatus::ok);
    EXPECT_EQ(port.send("\r\n"), PrinterStatus::ok);
    EXPECT_EQ(dir.read("printer"), "before:\f\r\n");
    EXPECT_EQ(port.close(), PrinterStatus::ok);
    // A missing file is made.
    PrinterPort fresh(path_target(dir / "new"));
    EXPECT_EQ(fresh.send("x"), PrinterStatus::ok);
    EXPECT_EQ(dir.read("new"), "x");
}

TEST(PrinterPort, CommandReceivesTheBytesAndIsWaitedForAtClose) {
    fakes::TempDirectory dir;
    const auto out = dir / "out";
    PrinterPort port(command_target("cat > '" + out.string() + "'"));
    EXPECT_EQ(port.close(), PrinterStatus::ok);  // never opened: nothing started
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(port.send("\f"), PrinterStatus::ok);
    EXPECT_EQ(port.send("\r\n"), PrinterStatus::ok);
    EXPECT_EQ(port.close(), PrinterStatus::ok);
    EXPECT_EQ(dir.read("out"), "\f\r\n");
}

TEST(PrinterPort, FailingCommandIsOneFailureNeverACrash) {
    struct Row {
        const char* command;
        std::size_t bytes;  ///< how much to send
    };
    // Exits non-zero after reading; is not found; dies before reading while much is sent (the
    // writes meet a closed pipe, which must not kill the program), with or without a status of
    // its own.
    const std::vector<Row> rows = {{"cat > /dev/null; exit 1", 3},
                                   {"no-such-command-here", 3},
                                   {"exit 0", 1 << 20},
                                   {"exec 0<&-; exit 3", 1 << 20}};
    // As the program's signal handlers do.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        PrinterPort port(command_target(row.command));
        const std::string bytes(row.bytes, 'x');
        PrinterStatus status = PrinterStatus::ok;
        for (std::size_t sent = 0; sent < bytes.size() && status == PrinterStatus::ok;
             sent += 4096) {
            status = port.send(std::string_view(bytes).substr(sent, 4096));
        }
        const PrinterStatus closed = port.close();
        if (row.bytes > 3) {
            EXPECT_EQ(status, PrinterStatus::other_failure);
        }
        // The command may be gone before the bytes arrive (a closed pipe) or after (its exit
        // status): either way the failure is answered once, at the send or else at the close;
        // a close after a failed send does not answer the same failure again.
        const int failures =
            (status != PrinterStatus::ok ? 1 : 0) + (closed != PrinterStatus::ok ? 1 : 0);
        EXPECT_EQ(failures, 1) << "send " << static_cast<int>(status) << ", close "
                               << static_cast<int>(closed);
    }
    std::signal(SIGPIPE, previous);
}

TEST(PrinterPort, CloseLeavesNothingOfTheCommandRunning) {
    struct Row {
        const char* command;
        PrinterStatus job;    ///< what the job answers, at its send or else at its close
        const char* message;  ///< what the command's standard error holds
    };
    // Never reads; never ends; complains and dies at once; ends while a process it
    // put in the background runs on; finishes its work after it has read everything.
    const std::vector<Row> rows = {
        {"sleep 100", PrinterStatus::not_ready, ""},
        {"yes > /dev/null", PrinterStatus::not_ready, ""},
        {"echo jammed >&2; exit 3", PrinterStatus::other_failure, "jammed\n"},
        {"sleep 100 & cat > /dev/null", PrinterStatus::ok, ""},
        {"cat > /dev/null; sleep 1; echo finished >&2", PrinterStatus::ok, "finished\n"},
    };
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        fakes::TempDirectory dir;
        const std::string record = (dir / "group").string();
        PrinterPort port(command_target(fakes::record_group_to(record) + row.command));
        // A command that dies at once may be gone before the byte arrives: the job's failure
        // is then the send's.
        const PrinterStatus sent = port.send("\f");
        const PrinterStatus closed = port.close();
        EXPECT_EQ(sent != PrinterStatus::ok ? sent : closed, row.job);
        EXPECT_EQ(port.kept_messages(), row.message);
        const auto group = fakes::recorded_group(record);
        ASSERT_TRUE(group) << "the command did not start";
        // Its own group, which the close ended whole.
        EXPECT_NE(*group, ::getpgrp());
        EXPECT_EQ(fakes::members_left_after(*group, std::chrono::seconds(5)), std::vector<pid_t>{});
    }
    std::signal(SIGPIPE, previous);
}

TEST(PrinterPort, OpenThatASignalInterruptsIsMadeAgain) {
    // A named pipe's open waits for its reader; a signal whose handler does not restart calls
    // comes while it waits.
    fakes::TempDirectory dir;
    const auto fifo = dir / "printer";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct sigaction counting {};
    counting.sa_handler = count_signal;
    sigemptyset(&counting.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGUSR1, &counting, &before), 0);
    signals_handled = 0;

    PrinterPort port(path_target(fifo));
    std::atomic<pid_t> tid{0};
    std::atomic<bool> done{false};
    PrinterStatus status = PrinterStatus::other_failure;
    std::thread sender([&] {
        tid = ::gettid();
        status = port.send("x");
        done = true;
    });
    while (tid == 0) std::this_thread::yield();
    std::optional<bool> waiting;
    while ((waiting = waits_in(tid, SYS_openat)) == false) std::this_thread::yield();
    if (waiting) {
        ::pthread_kill(sender.native_handle(), SIGUSR1);
        while (signals_handled == 0) std::this_thread::yield();
        // The open is made again and waits once more, unless the signal ended it.
        while (!done && waits_in(tid, SYS_openat) == false) std::this_thread::yield();
    }
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    sender.join();
    ::sigaction(SIGUSR1, &before, nullptr);
    if (!waiting) GTEST_SKIP() << "the kernel does not show where a thread waits";
    EXPECT_EQ(status, PrinterStatus::ok);
    EXPECT_EQ(port.close(), PrinterStatus::ok);
    char byte = 0;
    EXPECT_EQ(::read(reader, &byte, 1), 1);
    EXPECT_EQ(byte, 'x');
    ::close(reader);
}

TEST(PrinterPort, NothingConfiguredIsUnavailable) {
    PrinterPort port(PrinterTarget{});
    EXPECT_EQ(port.send("\f"), PrinterStatus::unavailable);
    EXPECT_EQ(port.close(), PrinterStatus::ok);
    // A path that cannot be opened is a port the machine lacks.
    PrinterPort missing(path_target("/no/such/dir/lp0"));
    EXPECT_EQ(missing.send("\f"), PrinterStatus::unavailable);
}

TEST(PrinterPort, TargetComesFromTheEnvironment) {
    ::setenv("ZENTU_LPT2", "|lp -o raw", 1);
    ::setenv("ZENTU_LPT3", "/tmp/printer-file", 1);
    const auto command = printer_target_from_environment(2);
    EXPECT_EQ(command.kind, PrinterTarget::Kind::command);
    EXPECT_EQ(command.where, "lp -o raw");
    const auto path = printer_target_from_environment(3);
    EXPECT_EQ(path.kind, PrinterTarget::Kind::path);
    EXPECT_EQ(path.where, "/tmp/printer-file");
    ::unsetenv("ZENTU_LPT2");
    ::unsetenv("ZENTU_LPT3");
    // Unset: a device only when one is there to write to.
    const auto found = printer_target_from_environment(2);
    if (found.kind != PrinterTarget::Kind::none) {
        EXPECT_EQ(found.kind, PrinterTarget::Kind::path);
        EXPECT_TRUE(found.where == "/dev/usb/lp1" || found.where == "/dev/lp1") << found.where;
    }
}

TEST(PrinterPort, CommandMessagesAreKeptAsideAcrossJobs) {
    PrinterPort port(command_target("cat > /dev/null; echo \"job $$ done\" >&2"));
    EXPECT_EQ(port.kept_messages(), "") << "no command started yet";
    for (int job = 0; job < 2; ++job) {
        EXPECT_EQ(port.send("\f"), PrinterStatus::ok);
        EXPECT_EQ(port.close(), PrinterStatus::ok);
    }
    // Each command's line, one after the other.
    const std::string messages = port.kept_messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 2) << messages;
    EXPECT_TRUE(messages.starts_with("job ") && messages.ends_with(" done\n")) << messages;
}

TEST(PrinterPort, SettingsThatNameNoTargetAreProblems) {
    struct Row {
        const char* value;  ///< nullptr: unset
        bool problem;
    };
    const std::vector<Row> rows = {
        {nullptr, false},         {"", true},     {"|", true},
        {"| \t ", true},          {"|lp", false}, {"/dev/lp0", false},
        {"relative/file", false},
    };
    for (const Row& row : rows) {
        if (row.value == nullptr)
            ::unsetenv("ZENTU_LPT2");
        else
            ::setenv("ZENTU_LPT2", row.value, 1);
        const auto problem = printer_setting_problem(2);
        EXPECT_EQ(problem.has_value(), row.problem) << (row.value ? row.value : "unset");
        if (problem) {
            EXPECT_TRUE(problem->starts_with("ZENTU_LPT2")) << *problem;
            EXPECT_EQ(problem->find('\n'), std::string::npos) << "one line";
        }
    }
    ::unsetenv("ZENTU_LPT2");
}

TEST(PrinterPort, HostFailuresMapToPrinterConditions) {
    const std::vector<std::pair<int, PrinterStatus>> rows = {
        {ENOSPC, PrinterStatus::out_of_paper}, {EIO, PrinterStatus::write_fault},
        {EAGAIN, PrinterStatus::not_ready},    {EBUSY, PrinterStatus::not_ready},
        {ETIMEDOUT, PrinterStatus::not_ready}, {ENXIO, PrinterStatus::unit_unknown},
        {ENODEV, PrinterStatus::unit_unknown}, {EPIPE, PrinterStatus::other_failure},
        {EBADF, PrinterStatus::other_failure},
    };
    for (const auto& [error_number, status] : rows) {
        EXPECT_EQ(printer_status_of_errno(error_number), status) << error_number;
    }
}

TEST(PrinterPort, WriteFailureOfADeviceIsMapped) {
    // /dev/full answers every write with ENOSPC: a printer out of paper.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    PrinterPort port(path_target("/dev/full"));
    EXPECT_EQ(port.send("\f"), PrinterStatus::out_of_paper);
}

}  // namespace
}  // namespace zentu::host
