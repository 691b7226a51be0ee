// Host errors as the run-time errors of the text files on the real host: one host error gives one
// answer on every road that can meet it, and a lost working directory never sends a name
// elsewhere.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/dos/posix_dos_files.hpp"
#include "support/raised_error.hpp"
#include "support/system_call_faults.hpp"
#include "support/temp_directory.hpp"
#include "textfile/dos_text_files.hpp"

namespace zentu::textfile {
namespace {

using fakes::SystemCall;

/// Every call of `call` fails with `error_number` while `act` runs; the error that it raises.
ErrorCode raised_with_failing(SystemCall call, int error_number, const std::function<void()>& act) {
    // Disarms the faults once `code_raised_by` has returned or thrown, so whatever the caller does
    // next, such as tearing down its objects, meets the real calls again.
    const fakes::ClearFaultsAtEnd clear;
    // A count this high covers a repeated call or a second one inside `act`, so a road that tries
    // again still meets the error.
    fakes::fail_next_calls(call, error_number, 1000);
    return fakes::code_raised_by(act);
}

TEST(ErrorRoads, EachHostErrorGivesOneAnswerOnEveryRoad) {
    // Picks the column of `Row` that holds the expected error: a road is judged either as bytes
    // that could not be stored or as a name that could not change.
    enum class Kind { writing, renaming };
    struct Road {
        const char* what;
        Kind kind;
        SystemCall call;  ///< fails from the road's last step on
        // Runs before any fault is armed, so its own calls succeed; null where the files written
        // for each case are enough.
        std::function<void(DosTextFiles&)> prepare;
        std::function<void(DosTextFiles&)> last_step;
    };
    // Leaves channel 1 open on a file that has a line in it. The road of the failing write relies
    // on bytes still waiting to go out when the channel is closed.
    auto write_work_file = [](DosTextFiles& text) {
        text.open_work_file("new.tmp", 1, 0);
        text.write_line(1, "converted");
    };
    auto close_work_file = [](DosTextFiles& text) { text.close_channels({1}); };
    const std::vector<Road> roads = {
        {"the write-out", Kind::writing, SystemCall::write, write_work_file, close_work_file},
        {"the sync at the close", Kind::writing, SystemCall::fsync, write_work_file,
         close_work_file},
        {"the close", Kind::writing, SystemCall::close, write_work_file, close_work_file},
        {"a rename over an existing file", Kind::renaming, SystemCall::rename, nullptr,
         [](DosTextFiles& text) { text.replace_file("doc.tmp", "old.txt"); }},
        {"a rename to a free name", Kind::renaming, SystemCall::renameat2, nullptr,
         [](DosTextFiles& text) { text.rename_file("doc.tmp", "free.txt"); }},
    };
    struct Row {
        int error_number;
        ErrorCode writing;
        ErrorCode renaming;
    };
    // A full disk, a quota or a file-size limit is no room for the bytes, wherever it is told;
    // a refused rename is the rename's answer whether or not the name held a file.
    const std::vector<Row> rows = {
        {ENOSPC, error::disk_full, error::illegal_function_call},
        {EDQUOT, error::disk_full, error::illegal_function_call},
        {EFBIG, error::disk_full, error::illegal_function_call},
        {EACCES, error::path_file_access_error, error::file_already_exists},
        {EPERM, error::path_file_access_error, error::file_already_exists},
        {EIO, error::device_io_error, error::device_io_error},
    };
    // Five roads by six errors give thirty cases, each with its own directory, host and channels,
    // so that a file left by one failure cannot sway the next.
    for (const auto& road : roads) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(road.what) + ", " + strerrorname_np(row.error_number));
            fakes::TempDirectory dir;
            dir.write("doc.tmp", "converted");
            dir.write("old.txt", "old");
            host::PosixDosFiles host(dir.path().string());
            ErrorCode raised = error::none;
            std::int16_t free_channel = 0;
            {
                // Lives in an inner scope, so the channels are gone before the files are read
                // back, while the host it was built on outlasts it.
                DosTextFiles text(host);
                if (road.prepare) road.prepare(text);
                raised =
                    raised_with_failing(road.call, row.error_number, [&] { road.last_step(text); });
                // Asked while `text` is still alive. Since the variable starts at 0, the 1
                // expected below can only be an answer given after the failure.
                free_channel = text.lowest_free_channel();
            }
            // For example, ENOSPC at the close of the work file must raise `disk_full`, while the
            // same ENOSPC from a rename must raise `illegal_function_call`.
            EXPECT_EQ(raised, road.kind == Kind::writing ? row.writing : row.renaming);
            // A failed close frees its channel; a failed rename leaves both names as they were.
            EXPECT_EQ(free_channel, 1);
            EXPECT_EQ(dir.read("doc.tmp"), "converted");
            EXPECT_EQ(dir.read("old.txt"), "old");
            EXPECT_FALSE(dir.exists("free.txt"));
        }
    }
}

/// The test process in a directory of its own while it lives.
class InDirectory {
public:
    // The old directory is opened in the initializer, before the body changes directory, because
    // "." would name the new one afterwards. The working directory belongs to the whole process,
    // so every thread sees the change.
    explicit InDirectory(const std::filesystem::path& directory)
        : before_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (before_ < 0 || ::chdir(directory.c_str()) != 0) throw std::runtime_error("chdir");
    }
    ~InDirectory() {
        // Going back through the descriptor needs no path, and it has to come before the close
        // that gives the descriptor up.
        static_cast<void>(::fchdir(before_));
        ::close(before_);
    }
    // A copy would change directory and close the same descriptor a second time.
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    int before_;
};

TEST(LostWorkingDirectory, TheCurrentDriveIsUnavailableAndAbsoluteNamesStillWork) {
    fakes::TempDirectory dir;
    std::filesystem::create_directory(dir / "sub");
    dir.write("sub/in.txt", "text\r\n");
    // Declared after `dir`, so it is destroyed first and the process has left the directory before
    // `dir` ends.
    const InDirectory inside(dir / "sub");
    host::PosixDosFiles host;
    const std::string absolute = (dir / "sub/in.txt").string();
    struct Row {
        const char* what;
        std::function<void(DosTextFiles&)> act;
        ErrorCode expected;
    };
    // The first four rows name files relative to the current directory and must fail without
    // touching a file; the last carries its whole path and must work under the same fault.
    const std::vector<Row> rows = {
        {"the work file", [](DosTextFiles& text) { text.open_work_file("doc.tmp", 2, 0); },
         error::device_unavailable},
        {"a relative input",
         [](DosTextFiles& text) {
             text.open_channel("in.txt", 1, default_record_length, mode::input);
         },
         error::device_unavailable},
        {"a climb out of the directory",
         [](DosTextFiles& text) { text.open_channel("..\\x.txt", 1, 1, mode::random); },
         error::device_unavailable},
        {"a rename", [](DosTextFiles& text) { text.rename_file("in.txt", "new.txt"); },
         error::device_unavailable},
        {"an absolute input",
         [&](DosTextFiles& text) {
             text.open_channel(absolute, 1, default_record_length, mode::input);
             text.close_channels({1});
         },
         error::none},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        DosTextFiles text(host);
        // `text` is built before getcwd starts to fail, so the error can only come from the row's
        // own action.
        const ErrorCode raised =
            raised_with_failing(SystemCall::getcwd, ENOENT, [&] { row.act(text); });
        EXPECT_EQ(raised, row.expected);
    }
    EXPECT_EQ(dir.read("sub/in.txt"), "text\r\n");
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "sub")) {
        entries.push_back(entry.path().filename().string());
    }
    // Neither `doc.tmp` nor `new.txt` may have appeared, and the input must keep its name.
    EXPECT_EQ(entries, std::vector<std::string>{"in.txt"});
    // From `sub`, the climbing name `..\x.txt` would land here, one level up.
    EXPECT_FALSE(dir.exists("x.txt"));
}

TEST(LostWorkingDirectory, ARelativeHostPathStaysInTheRealDirectory) {
    fakes::TempDirectory dir;
    const InDirectory inside(dir.path());
    host::PosixDosFiles host;
    host::DosResult<std::string> current;
    host::DosResult<host::DosHandle> made;
    {
        const fakes::ClearFaultsAtEnd clear;
        fakes::fail_next_calls(SystemCall::getcwd, ENOENT, 1000);
        current = host.current_directory('C');
        // Made under the same fault that defeats the query above: the file can be created relative
        // to the process's directory without knowing that directory's path.
        made = host.create({'C', false, {"made.tmp"}});
    }
    EXPECT_EQ(current.status.code, host::DosCode::invalid_drive);
    ASSERT_TRUE(made.ok());
    EXPECT_TRUE(host.close(made.value).ok());
    // Where the process is, and nowhere else.
    EXPECT_TRUE(dir.exists("made.tmp"));
    // A lost directory taken for the root would have put the file here.
    EXPECT_FALSE(std::filesystem::exists("/made.tmp"));
}

}  // namespace
}  // namespace zentu::textfile
