// The batch road on the real host: the files set up alone, the guarded run and its end.

#include "failure/batch_run.hpp"

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "errors/raise_error.hpp"
#include "failure/end_program.hpp"
#include "failure/fatal_report.hpp"
#include "host/dos/posix_dos_files.hpp"
#include "host/system/signals.hpp"
#include "textfile/dos_text_files.hpp"

namespace zentu::failure {
namespace {

/// What the batch road's start-up sets up and its end closes; owns the host objects.
class FilesRuntime {
public:
    FilesRuntime() {
        // Without its handlers a signal from outside could not end the run in order.
        if (!host::install_signal_handlers(nullptr)) start_up_failure_ = error::out_of_memory;
        // The string memory and the channel table: without them nothing can be converted.
        try {
            files_ = std::make_unique<textfile::DosTextFiles>(
                dos_files_, textfile::default_string_memory_bytes);
        } catch (const std::bad_alloc&) {
            start_up_failure_ = error::out_of_memory;
            files_ = std::make_unique<textfile::DosTextFiles>(dos_files_, 0);
        }
    }

    ~FilesRuntime() { host::remove_signal_handlers(); }
    FilesRuntime(const FilesRuntime&) = delete;
    FilesRuntime& operator=(const FilesRuntime&) = delete;

    textfile::TextFiles& files() { return *files_; }
    /// The error the start-up met setting up what the run cannot go without.
    std::optional<ErrorCode> start_up_failure() const { return start_up_failure_; }

private:
    host::PosixDosFiles dos_files_;
    std::unique_ptr<textfile::TextFiles> files_;
    std::optional<ErrorCode> start_up_failure_;
};

void report(ErrorCode code, const std::optional<CallSite>& location) {
    write_error_line(fatal_report_line(code, location));
}

}  // namespace

void write_error_line(std::string_view text) {
    const std::string line = std::string(text) + "\n";
    if (std::fwrite(line.data(), 1, line.size(), stderr) != line.size()) {
        // Nowhere left to tell it; the exit status still does.
    }
    std::fflush(stderr);
}

int run_batch(const BatchConversion& conversion) {
    FilesRuntime runtime;
    int status = batch_completed;
    try {
        if (const auto failure = runtime.start_up_failure()) raise_error_without_location(*failure);
        std::optional<std::string_view> refusal;
        refusal = conversion(runtime.files());
        if (refusal) {
            write_error_line(*refusal);
            status = batch_failed;
        }
    } catch (const NormalEnd& end) {
        status = end.exit_code();
    } catch (const RunTimeError& failure) {
        report(failure.code(), failure.site());
        status = batch_failed;
    } catch (const std::bad_alloc&) {
        report(error::out_of_memory, std::nullopt);
        status = batch_failed;
    } catch (...) {
        // Anything else thrown is a fault of the program's own: ended as any run-time error.
        report(error::internal_error, std::nullopt);
        status = batch_failed;
    }
    close_reporting_failures(runtime.files(), {}, [&](const RunTimeError& failure) {
        report(failure.code(), failure.site());
        if (status == batch_completed) status = batch_failed;
    });
    return status;
}

}  // namespace zentu::failure
