// The DOS file services with a signal interrupting a host call each time it is made: every call is
// run again, and the services answer as they would without the signals.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "host/dos/posix_dos_files.hpp"
#include "support/system_call_faults.hpp"
#include "support/temp_directory.hpp"

namespace zentu::host {
namespace {

using fakes::SystemCall;

DosPath here(std::string name) {
    return {'C', false, {std::move(name)}};
}

/// A whole round of the file services: a file made, written, cut, closed and read again; a search;
/// a rename and a delete. Stops at the first answer that differs from the undisturbed one.
void run_every_service(const fakes::TempDirectory& dir) {
    PosixDosFiles files(dir.path().string());
    const auto made = files.create(here("out.txt"));
    ASSERT_TRUE(made.ok());
    const DosHandle out = made.value;
    EXPECT_EQ(files.write(out, "hello ").value, 6u);
    const std::array<std::string_view, 2> pieces{"wor", "ld"};
    EXPECT_EQ(files.write_gathered(out, pieces).value, 5u);
    ASSERT_EQ(files.seek(out, 5, DosFiles::SeekFrom::start).value, 5);
    ASSERT_TRUE(files.truncate(out).ok());
    ASSERT_TRUE(files.close(out).ok());

    const auto attributes = files.attributes(here("out.txt"));
    ASSERT_TRUE(attributes.ok());
    EXPECT_FALSE(attributes.value.read_only);
    const auto opened = files.open(here("out.txt"), DosAccess::read);
    ASSERT_TRUE(opened.ok());
    std::array<char, 16> buffer{};
    const auto got = files.read(opened.value, buffer);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(std::string(buffer.data(), got.value), "hello");
    ASSERT_TRUE(files.close(opened.value).ok());

    const auto input = files.open(here("IN.TXT"), DosAccess::read);
    ASSERT_TRUE(input.ok());
    const auto lent = files.read_lent(input.value, 100);
    ASSERT_TRUE(lent.ok());
    EXPECT_EQ(lent.value, std::optional<std::string_view>("abc"));
    const auto device = files.device_info(input.value);
    ASSERT_TRUE(device.ok());
    EXPECT_FALSE(device.value.character_device);
    const auto by_handle = files.identity(input.value);
    ASSERT_TRUE(by_handle.ok());
    EXPECT_EQ(files.identity(here("in.txt")).value, by_handle.value);
    ASSERT_TRUE(files.close(input.value).ok());

    std::vector<std::string> found;
    DosSearch search;
    for (auto entry = files.find_first(here("*.TXT"), search); entry.ok();
         entry = files.find_next(search)) {
        found.push_back(entry.value.dos_name);
    }
    EXPECT_EQ(found, (std::vector<std::string>{"IN.TXT", "OUT.TXT"}));

    ASSERT_TRUE(files.rename(here("out.txt"), here("new.txt")).ok());
    ASSERT_TRUE(files.remove(here("in.txt")).ok());
    EXPECT_EQ(dir.read("new.txt"), "hello");
    EXPECT_FALSE(dir.exists("out.txt"));
    EXPECT_FALSE(dir.exists("in.txt"));
}

TEST(InterruptedCalls, FileServicesAnswerAsIfNoSignalCame) {
    const std::vector<SystemCall> calls = {
        SystemCall::open,      SystemCall::read,    SystemCall::write,  SystemCall::writev,
        SystemCall::lseek,     SystemCall::fstat,   SystemCall::stat,   SystemCall::lstat,
        SystemCall::ftruncate, SystemCall::fsync,   SystemCall::unlink, SystemCall::renameat2,
        SystemCall::opendir,   SystemCall::readdir,
    };
    for (const SystemCall function : calls) {
        SCOPED_TRACE(fakes::name_of(function));
        fakes::TempDirectory dir;
        dir.write("in.txt", "abc");
        {
            const fakes::ClearFaultsAtEnd clear;
            fakes::interrupt_every_call(function);
            run_every_service(dir);
        }
        // The round met the call: it was interrupted at least once.
        EXPECT_GT(fakes::faults_met(function), 0);
    }
}

TEST(InterruptedCalls, RenameWithoutTheNoReplaceCallLinksAndUnlinksThroughInterrupts) {
    fakes::TempDirectory dir;
    dir.write("old.txt", "text");
    PosixDosFiles files(dir.path().string());
    const fakes::ClearFaultsAtEnd clear;
    // A file system that lacks the no-replace rename.
    fakes::fail_next_calls(SystemCall::renameat2, EINVAL);
    fakes::interrupt_every_call(SystemCall::link);
    fakes::interrupt_every_call(SystemCall::unlink);
    EXPECT_TRUE(files.rename(here("old.txt"), here("new.txt")).ok());
    EXPECT_EQ(dir.read("new.txt"), "text");
    EXPECT_FALSE(dir.exists("old.txt"));
    EXPECT_GT(fakes::faults_met(SystemCall::link), 0);
}

}  // namespace
}  // namespace zentu::host
