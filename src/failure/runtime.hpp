#pragma once
/// The start-up with its checks, the guarded run of the program's code and the orderly end.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "console/dialogue_console.hpp"
#include "console/keyboard.hpp"
#include "console/printer_output.hpp"
#include "console/screen.hpp"
#include "errors/error_codes.hpp"
#include "failure/end_program.hpp"
#include "host/dos/dos_files.hpp"
#include "textfile/text_files.hpp"

namespace zentu::failure {

struct DosVersion {
    int major = 5;
    int minor = 0;  ///< in hundredths: version 2.10 is major 2, minor 10
};

/// The version the host reports.
inline constexpr DosVersion host_dos_version{5, 0};

enum class StartUpVerdict {
    run,               ///< go on to the main routine
    end_silently,      ///< DOS 1: the program ends at once, writing nothing
    requires_dos_2_10  ///< DOS 2.00 to 2.09: the program ends with the version report
};

/// The checks of the start-up that come before the program's own code, in their order: the DOS
/// version and the numeric support's NO87 variable. `no87` is the value of NO87 (null when it is
/// unset): its text after leading spaces, when not empty, is written with CR LF, and no
/// coprocessor is used (the host's numeric support cannot fail, so nothing else follows).
/// `write` is the reports' output path. The version report itself is the caller's.
StartUpVerdict check_start_up(DosVersion version, const char* no87,
                              const std::function<void(std::string_view)>& write);

/// Everything the start-up sets up and the orderly end tears down; owns the host objects.
class Runtime {
public:
    virtual ~Runtime() = default;
    virtual console::Screen& screen() = 0;
    virtual console::Keyboard& keyboard() = 0;
    virtual textfile::TextFiles& files() = 0;
    virtual console::PrinterOutput& printer_output() = 0;
    virtual console::ToneRequests& tone() = 0;
    /// What the display probe reads: 0xB4 on a monochrome display, 0xD4 on a colour one.
    virtual std::uint8_t video_port_byte() const = 0;

    /// What the start-up checks decided about the run.
    virtual StartUpVerdict verdict() const = 0;
    /// The error the start-up met setting up what the program cannot run without; the run
    /// raises it before the program's code starts.
    virtual std::optional<ErrorCode> start_up_failure() const = 0;
    /// The orderly end, `error` being the error that ends the program (none for a normal end).
    virtual void end(EndVariant variant, ErrorCode error) = 0;
};

/// Puts a layer between the text files and the host's DOS file services (for a test build that
/// watches or stops the program at its file calls); the layer forwards to the services it gets.
using DosFilesLayer = std::function<std::unique_ptr<host::DosFiles>(host::DosFiles&)>;

/// Sets up the real host (terminal, keyboard, display, files, printer, standard output) and the
/// console, and runs the start-up checks with the DOS version the host reports (another version
/// only for tests of the start-up's roads). `files_layer`, when given, stands between the text
/// files and the host's file services.
std::unique_ptr<Runtime> start_up(DosVersion dos_version = host_dos_version,
                                  const DosFilesLayer& files_layer = {});

/// Runs `main_routine` when the start-up's verdict allows it (the start-up's failure first); a
/// run-time error ends it with the fatal report, the break key with the break report; memory
/// running out is "Out of memory" (7) and anything else thrown "Internal error" (51), both reported
/// without a location. Either way the orderly end follows. Returns the exit code: that of a normal
/// end asked for with one, else 0, a run-time error's end too.
int run_program(Runtime& runtime, const std::function<void(Runtime&)>& main_routine);

}  // namespace zentu::failure
