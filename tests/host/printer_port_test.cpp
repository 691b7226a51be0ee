// The host's parallel printers: a file, a command through a pipe, nothing, and failures.

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "host/printer_port.hpp"
#include "support/temp_directory.hpp"

namespace zentu::host {
namespace {

PrinterTarget path_target(const std::filesystem::path& path) {
    return {PrinterTarget::Kind::path, path.string()};
}

PrinterTarget command_target(const std::string& command) {
    return {PrinterTarget::Kind::command, command};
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

TEST(PrinterPort, FailingCommandIsAFailureNeverACrash) {
    struct Row {
        const char* command;
        std::size_t bytes;  ///< how much to send
    };
    // Exits non-zero after reading; is not found; dies before reading while much is sent (the
    // writes meet a closed pipe, which must not kill the program).
    const std::vector<Row> rows = {
        {"cat > /dev/null; exit 1", 3}, {"no-such-command-here", 3}, {"exit 0", 1 << 20}};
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
        } else {
            // The command may be gone before the bytes arrive (a closed pipe) or after (its exit
            // status): either way the failure is reported, at the send or at the close.
            EXPECT_TRUE(status == PrinterStatus::other_failure ||
                        (status == PrinterStatus::ok && closed == PrinterStatus::other_failure));
        }
    }
    std::signal(SIGPIPE, previous);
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
