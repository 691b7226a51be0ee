// The start-up checks, and the guarded run over a runtime of in-memory twins: which roads run the
// program's code, which report each failure writes, which end follows and the exit code.

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "errors/messages.hpp"
#include "errors/raise_error.hpp"
#include "failure/fatal_report.hpp"
#include "failure/runtime.hpp"
#include "support/fake_display.hpp"
#include "support/fake_printer.hpp"
#include "support/manual_clock.hpp"
#include "support/memory_output_stream.hpp"
#include "support/memory_text_files.hpp"
#include "support/scripted_bytes.hpp"

namespace zentu::failure {
namespace {

// The version and the text of `no87` are judged in one call, and the text goes out through a
// callback, so the test can collect it without a screen.
TEST(StartUpChecks, VersionAndNo87DecideTheRoadAndWhatIsWritten) {
    struct Row {
        DosVersion version;
        const char* no87;
        StartUpVerdict verdict;
        std::string written;
    };
    // Minor versions compare as whole numbers: 2.9 is below 2.10 and is refused. Leading spaces of
    // the text are dropped, trailing ones stay, and a line end is added. A refused 2.0 still
    // writes its text, but 1.25 ends silently although a text is set.
    const std::vector<Row> rows = {
        {host_dos_version, nullptr, StartUpVerdict::run, ""},
        {{2, 10}, nullptr, StartUpVerdict::run, ""},
        {{3, 30}, nullptr, StartUpVerdict::run, ""},
        {{2, 0}, nullptr, StartUpVerdict::requires_dos_2_10, ""},
        {{2, 9}, nullptr, StartUpVerdict::requires_dos_2_10, ""},
        {{1, 25}, "x", StartUpVerdict::end_silently, ""},
        {host_dos_version, "", StartUpVerdict::run, ""},
        {host_dos_version, "   ", StartUpVerdict::run, ""},
        {host_dos_version, "  no coprocessor ", StartUpVerdict::run, "no coprocessor \r\n"},
        {{2, 0}, "x", StartUpVerdict::requires_dos_2_10, "x\r\n"},
    };
    for (const auto& row : rows) {
        std::string written;
        const auto verdict = check_start_up(row.version, row.no87,
                                            [&](std::string_view bytes) { written += bytes; });
        EXPECT_EQ(verdict, row.verdict) << row.version.major << "." << row.version.minor;
        // A null pointer must not be streamed as a C string, so the unset case gets a label of its
        // own.
        EXPECT_EQ(written, row.written) << (row.no87 ? row.no87 : "(unset)");
    }
}

// Accepts tone requests and drops them, so a run needs no speaker.
class SilentTone final : public console::ToneRequests {
public:
    void sound(double, double, CallSite) override {}
};

/// A runtime whose standard output is a memory stream; it records the ends asked of it.
class TwinRuntime final : public Runtime {
public:
    struct End {
        EndVariant variant;
        ErrorCode error;
        // Lets the test compare the whole list of ends at once, which checks their number, variant
        // and code together.
        friend bool operator==(const End&, const End&) = default;
    };

    TwinRuntime(StartUpVerdict verdict, std::optional<ErrorCode> start_up_failure)
        : verdict_(verdict), start_up_failure_(start_up_failure) {
        console::ScreenStart start;
        start.redirected_output = &output;
        // Built in the constructor body because `start` has to be filled in first; the keyboard
        // follows because it takes the finished screen.
        screen_.emplace(display_, printer_, start);
        keyboard_.emplace(*screen_, clock_, nullptr, &input_);
    }

    console::Screen& screen() override { return *screen_; }
    console::Keyboard& keyboard() override { return *keyboard_; }
    textfile::TextFiles& files() override { return files_; }
    console::PrinterOutput& printer_output() override { return printer_output_; }
    console::ToneRequests& tone() override { return tone_; }
    std::uint8_t video_port_byte() const override { return 0xD4; }
    StartUpVerdict verdict() const override { return verdict_; }
    std::optional<ErrorCode> start_up_failure() const override { return start_up_failure_; }
    // Only records the request and returns, so `run_program` carries on to its exit code and the
    // test can look at the runtime afterwards.
    void end(EndVariant variant, ErrorCode error) override { ends.push_back({variant, error}); }

    fakes::MemoryOutputStream output;
    std::vector<End> ends;

private:
    StartUpVerdict verdict_;
    std::optional<ErrorCode> start_up_failure_;
    fakes::FakeDisplay display_;
    fakes::FakePrinter printer_;
    fakes::ManualClock clock_;
    fakes::ScriptedBytes input_{""};
    fakes::MemoryTextFiles files_;
    // Every printer status is translated to no error, so a status cannot add a failure of its own
    // to a run.
    console::PrinterOutput printer_output_{printer_,
                                           [](host::PrinterStatus) { return error::none; }};
    SilentTone tone_;
    // Declared after the twins they are given, so they are destroyed before them.
    std::optional<console::Screen> screen_;
    std::optional<console::Keyboard> keyboard_;
};

// Shared by the bodies that raise and by the expected reports, so a report must show the location
// that was raised: 1A2B:01F3.
const CallSite site{0x1A2B, 0x01F3};

// A row sets what the start-up found and what the body does, then states the report, the end and
// the exit code that must follow. Errors give exit code 0 here; only the explicit `NormalEnd(3)`
// changes it.
TEST(RunProgram, EachRoadWritesItsReportAndEndsOnce) {
    struct Row {
        const char* what;
        StartUpVerdict verdict;
        // Stops the run even when the verdict is `run`: the out-of-memory row expects its body not
        // to be entered.
        std::optional<ErrorCode> start_up_failure;
        std::function<void()> body;
        bool body_runs;
        std::string report;
        TwinRuntime::End end;
        int exit_code;
    };
    // The break report is the message text alone: the site raised with the break is not added to
    // it, unlike the run-time error's.
    const std::string break_report(errors::message_text(errors::message_key::break_report));
    std::vector<Row> rows = {
        {"a run to its end",
         StartUpVerdict::run,
         std::nullopt,
         [] {},
         true,
         "",
         {EndVariant::normal, error::none},
         0},
        {"a silent end at the start",
         StartUpVerdict::end_silently,
         std::nullopt,
         [] {},
         false,
         "",
         {EndVariant::normal, error::none},
         0},
        {"a DOS too old",
         StartUpVerdict::requires_dos_2_10,
         std::nullopt,
         [] {},
         false,
         fatal_report_bytes(error::requires_dos_2_10, std::nullopt),
         {EndVariant::error, error::requires_dos_2_10},
         0},
        {"no memory at the start",
         StartUpVerdict::run,
         error::out_of_memory,
         [] {},
         false,
         fatal_report_bytes(error::out_of_memory, std::nullopt),
         {EndVariant::error, error::out_of_memory},
         0},
        {"a run-time error",
         StartUpVerdict::run,
         std::nullopt,
         [] { raise_error(error::file_not_found, site); },
         true,
         fatal_report_bytes(error::file_not_found, site),
         {EndVariant::error, error::file_not_found},
         0},
        {"the break key",
         StartUpVerdict::run,
         std::nullopt,
         [] { raise_error(error::break_key, site); },
         true,
         break_report,
         {EndVariant::error, error::break_key},
         0},
        {"a normal end with an exit code",
         StartUpVerdict::run,
         std::nullopt,
         [] { throw NormalEnd(3); },
         true,
         "",
         {EndVariant::normal, error::none},
         3},
        {"memory running out",
         StartUpVerdict::run,
         std::nullopt,
         [] { throw std::bad_alloc(); },
         true,
         fatal_report_bytes(error::out_of_memory, std::nullopt),
         {EndVariant::error, error::out_of_memory},
         0},
    };
    // Whatever else the program's code throws is a fault of the program itself: reported as 51
    // without a location, and the run ends as after any run-time error.
    const std::vector<std::pair<const char*, std::function<void()>>> unexpected = {
        {"a logic error", [] { throw std::logic_error("a road nobody met"); }},
        {"a system error",
         [] { throw std::system_error(std::make_error_code(std::errc::io_error)); }},
        {"an exception of no standard type", [] { throw 7; }},
    };
    for (const auto& [what, body] : unexpected) {
        // These rows share everything but the body, since the report must not depend on the type
        // thrown. The integer 7 shows that even a value outside `std::exception` is caught.
        rows.push_back({what,
                        StartUpVerdict::run,
                        std::nullopt,
                        body,
                        true,
                        fatal_report_bytes(error::internal_error, std::nullopt),
                        {EndVariant::error, error::internal_error},
                        0});
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A new runtime for each row, so that output and ends start out empty.
        TwinRuntime runtime(row.verdict, row.start_up_failure);
        bool ran = false;
        const int exit_code = run_program(runtime, [&](Runtime& running) {
            EXPECT_EQ(&running, &runtime);
            // Set before the body is called, because many bodies throw and would skip a later
            // assignment.
            ran = true;
            row.body();
        });
        EXPECT_EQ(ran, row.body_runs);
        EXPECT_EQ(runtime.output.bytes, row.report);
        // Exactly one end is accepted; a second request, even an equal one, would make the lists
        // differ.
        EXPECT_EQ(runtime.ends, std::vector<TwinRuntime::End>{row.end});
        EXPECT_EQ(exit_code, row.exit_code);
    }
}

}  // namespace
}  // namespace zentu::failure
