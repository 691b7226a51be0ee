/*
 * Opens printers through the text file layer and checks what reaches each recording fake, which
 * error a refusal raises and that no disk file appears under a printer's name. Most tests build a
 * fresh fixture per name, so send counts and received bytes start from nothing each time. Tables
 * pair each name with a port, or each printer status with an error, and the tests walk them. The
 * last test builds its own host instead, with ports that have no working printer behind them.
 */
#include <array>

#include <gtest/gtest.h>

#include "host/printer/printer_port.hpp"
#include "support/fake_printer.hpp"
#include "textfile/printer_device.hpp"
#include "textfile_harness.hpp"

namespace zentu::textfile {
namespace {

using fakes::DosCall;
using textfile_test::raised;

/// Text files on a temporary directory whose machine has three recording printers, reached by
/// the DOS printer names and, through their device ports, by the device words LPT1: to LPT3:.
struct PrinterFiles {
    // Members are built in this order and destroyed in reverse, and each one uses those above it:
    // the devices and the host refer to the printers, the host takes the directory's path, and the
    // text layer works through the failing decorator and the devices. Moving one up would hand out
    // something not yet built.
    fakes::TempDirectory dir;
    std::array<fakes::FakePrinter, 3> printers;
    std::array<PrinterDevice, 3> devices{PrinterDevice{printers[0]}, PrinterDevice{printers[1]},
                                         PrinterDevice{printers[2]}};
    host::PosixDosFiles host{dir.path().string(), {&printers[0], &printers[1], &printers[2]}};
    fakes::FailingDosFiles failing{host};
    DosTextFiles text{failing, default_string_memory_bytes,
                      DevicePorts{{&devices[0], &devices[1], &devices[2]}}};

    // Summed over the three ports, so a line that strays to the wrong printer is counted too.
    int sends() const { return printers[0].sends + printers[1].sends + printers[2].sends; }
};

struct NameRow {
    std::string name;
    std::size_t port;  ///< 0 for LPT1
};

// Case, an extension and a leading directory make no difference to the match, and PRN shares port
// 0 with LPT1.
const std::vector<NameRow> printer_names = {
    {"PRN", 0}, {"prn.txt", 0}, {"LPT1", 0}, {"lpt2.doc", 1}, {"sub\\LPT3", 2}, {"Lpt3.X", 2},
};

TEST(PrinterNames, OutputLinesReachTheirPrinter) {
    for (const auto& row : printer_names) {
        PrinterFiles files;
        // Gives the row sub\LPT3 a directory that exists, so the device name is the part being
        // tested.
        std::filesystem::create_directory(files.dir / "sub");
        files.text.open_channel(row.name, 1, default_record_length, mode::output);
        EXPECT_TRUE(files.text.last_open_device()) << row.name;
        EXPECT_FALSE(files.text.last_open_created()) << row.name;
        files.text.write_line(1, "first");
        // A character device never gets byte 26; each line goes out as it is written.
        files.text.write_line(1, std::string("sec\x1a") + "ond");
        // Checked before the close, so bytes held back until then would fail here. The byte 26
        // inside the second line is dropped and the text after it still prints.
        EXPECT_EQ(files.printers[row.port].received, "first\r\nsecond\r\n") << row.name;
        // The length stays 1 although 15 bytes went out; it does not count what was printed.
        EXPECT_EQ(files.text.file_length(1), 1) << row.name;
        files.text.close_channels({1});
        for (std::size_t i = 0; i < 3; ++i) {
            if (i != row.port) {
                EXPECT_EQ(files.printers[i].sends, 0) << row.name;
            }
        }
        // A name mistaken for a disk file would have left one of these behind.
        EXPECT_FALSE(files.dir.exists("PRN") || files.dir.exists("prn.txt") ||
                     files.dir.exists("sub/LPT3"))
            << row.name;

        // A printer gives nothing back.
        EXPECT_EQ(raised([&] {
                      files.text.open_channel(row.name, 1, default_record_length, mode::input);
                  }),
                  error::path_file_access_error)
            << row.name;
        // The refused open must not keep channel 1 occupied.
        EXPECT_EQ(files.text.lowest_free_channel(), 1) << row.name;
    }
}

TEST(PrinterNames, PresenceProbeFindsNothingAndTheTargetIsNeverReplaced) {
    for (const auto& row : printer_names) {
        PrinterFiles files;
        std::filesystem::create_directory(files.dir / "sub");
        files.dir.write("doc.tmp", "converted");
        // The probe: a random open, the length, the close.
        files.text.open_channel(row.name, 1, 1, mode::random);
        EXPECT_TRUE(files.text.last_open_device()) << row.name;
        EXPECT_FALSE(files.text.last_open_created()) << row.name;
        EXPECT_EQ(files.text.file_length(1), 0) << row.name;
        files.text.close_channels({1});
        // The target replacement.
        EXPECT_FALSE(files.text.same_file(row.name, "doc.tmp")) << row.name;
        EXPECT_FALSE(files.text.on_other_drive("doc.tmp", row.name)) << row.name;
        // The probe reported length 0 and nothing created, yet the rename is refused as if the
        // target existed. That keeps doc.tmp from being moved onto a printer name.
        EXPECT_EQ(raised([&] { files.text.rename_file("doc.tmp", row.name); }),
                  error::file_already_exists)
            << row.name;
        EXPECT_EQ(files.failing.count(DosCall::remove), 0) << row.name;
        EXPECT_EQ(files.dir.read("doc.tmp"), "converted") << row.name;
        // Neither the probe nor the refused rename may print anything.
        EXPECT_EQ(files.sends(), 0) << row.name;
    }
}

struct FailureRow {
    host::PrinterStatus status;
    ErrorCode expected;
};

const std::vector<FailureRow> printer_failures = {
    {host::PrinterStatus::out_of_paper, error::out_of_paper},
    {host::PrinterStatus::write_fault, error::device_fault},
    {host::PrinterStatus::not_ready, error::device_timeout},
    {host::PrinterStatus::unit_unknown, error::device_unavailable},
    {host::PrinterStatus::unavailable, error::device_unavailable},
    {host::PrinterStatus::other_failure, error::device_io_error},
};

TEST(PrinterNames, PrinterFailuresBecomeTheDeviceErrorsOnTheNameAndOnTheDeviceWord) {
    for (const auto& row : printer_failures) {
        // The bare name goes through the host's printer and the word with a colon through the
        // device port. Both end at printers[1], so one fake serves both roads.
        for (const std::string name : {"LPT2", "LPT2:"}) {
            SCOPED_TRACE(name + " " + std::to_string(static_cast<int>(row.status)));
            PrinterFiles files;
            // One line is one send, so "printed" succeeds as send 1 and "refused" fails as send 2.
            files.printers[1].fail_from_send(2, row.status);
            files.text.open_channel(name, 1, default_record_length, mode::output);
            files.text.write_line(1, "printed");
            EXPECT_EQ(raised([&] { files.text.write_line(1, "refused"); }), row.expected);
            // The channel stays open and closes without another failure.
            EXPECT_EQ(files.text.lowest_free_channel(), 2);
            EXPECT_EQ(raised([&] { files.text.close_channels({1}); }), error::none);
            EXPECT_EQ(files.printers[1].received, "printed\r\n");
        }
        // The mapping is also checked directly, without a channel. Two statuses, unit_unknown and
        // unavailable, share one error code.
        EXPECT_EQ(printer_error(row.status), row.expected);
    }
    EXPECT_EQ(printer_error(host::PrinterStatus::ok), error::none);
}

TEST(PrinterNames, DeviceWordsReachTheirPrinter) {
    for (const std::size_t port : {0u, 1u, 2u}) {
        PrinterFiles files;
        // Port 0 gives "lpt1:", in lower case to show that device words ignore case as well.
        const std::string word = "lpt" + std::to_string(port + 1) + ":";
        files.text.open_channel(word, 1, default_record_length, mode::output);
        EXPECT_TRUE(files.text.last_open_device()) << word;
        files.text.write_line(1, "first");
        EXPECT_EQ(files.printers[port].received, "first\r\n") << word;
        files.text.close_channels({1});
        // One line makes one send in total, so the close adds none and the other printers stay
        // idle.
        EXPECT_EQ(files.sends(), 1) << word;
    }
}

TEST(PrinterNames, PortWithoutPrinterIsDeviceUnavailableAtTheOpen) {
    fakes::TempDirectory dir;
    host::NoPrinter absent;
    host::PrinterPort unconfigured{host::PrinterTarget{}};
    // Three ways to lack a printer: a null pointer on port 0, reached by PRN and lpt1.txt, a
    // NoPrinter on port 1, and a port with a default target on port 2.
    host::PosixDosFiles host(dir.path().string(), {nullptr, &absent, &unconfigured});
    DosTextFiles text(host);
    for (const std::string name : {"PRN", "lpt1.txt", "LPT2", "lpt3.doc"}) {
        // Input fails with the same error as the other modes here, whereas a port that has a
        // printer answers input with path_file_access_error.
        for (const std::int16_t open_mode : {mode::input, mode::output, mode::random}) {
            EXPECT_EQ(raised([&] { text.open_channel(name, 1, 1, open_mode); }),
                      error::device_unavailable)
                << name << " " << open_mode;
        }
        EXPECT_FALSE(dir.exists(name)) << name;
    }
}

}  // namespace
}  // namespace zentu::textfile
