// The start-up on the real host with its checks, the guarded run of the main routine and its end.

#include "failure/runtime.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <optional>
#include <string_view>

#include "console/note_player.hpp"
#include "console/tone_generator.hpp"
#include "errors/messages.hpp"
#include "errors/program_sites.hpp"
#include "errors/raise_error.hpp"
#include "failure/end_program.hpp"
#include "failure/fatal_report.hpp"
#include "host/dos/posix_dos_files.hpp"
#include "host/keyboard/keyboard_input.hpp"
#include "host/keyboard/posix_terminal.hpp"
#include "host/keyboard/terminal_description.hpp"
#include "host/keyboard/terminal_keyboard.hpp"
#include "host/printer/printer.hpp"
#include "host/printer/printer_port.hpp"
#include "host/screen/colour_mode.hpp"
#include "host/screen/display.hpp"
#include "host/screen/renderer.hpp"
#include "host/sound/sound_output.hpp"
#include "host/system/clock.hpp"
#include "host/system/signals.hpp"
#include "host/terminal/output_stream.hpp"
#include "textfile/dos_text_files.hpp"
#include "textfile/printer_device.hpp"

namespace zentu::failure {
namespace {

// Owns the host objects of one run and lends them out by reference, so they must outlive what
// `run_program` does with them. Members that need nothing from the start-up are built in their
// declarations; the rest are filled in by the constructor's body, whose order matters. A failed
// set-up is stored rather than thrown, so that a usable screen and an orderly end exist to report
// it.
class HostRuntime final : public Runtime {
public:
    HostRuntime(DosVersion dos_version, const DosFilesLayer& files_layer) {
        // The start-up cannot go on without a thread for the tones or without its handlers:
        // either is a failed set-up.
        if (!note_player_.start_driver()) start_up_failure_ = error::out_of_memory;
        stdin_is_console_ = isatty(STDIN_FILENO) == 1;
        stdout_is_console_ = isatty(STDOUT_FILENO) == 1;
        const host::ColourMode colour_mode = host::colour_mode_from_process_environment();
        video_port_byte_ = host::video_port_byte(colour_mode);
        terminal_ = host::PosixTerminal::open_standard();
        console::ScreenStart start;
        // The handlers get the terminal, or null when there is none, so it is opened first. They
        // are in place before raw mode starts, so a signal arriving in raw mode already meets
        // them.
        if (!host::install_signal_handlers(terminal_.get()))
            start_up_failure_ = error::out_of_memory;
        if (terminal_) {
            const host::TerminalDescription description =
                host::read_terminal_description(std::getenv("TERM"));
            terminal_->set_keypad_transmit(description.keypad_on, description.keypad_off);
            terminal_->enter_raw();
            // Asked after raw mode is on: a terminal answers through its input, and line mode
            // would hold the answer back until a line end.
            start.cursor = terminal_->query_cursor();
            display_ = std::make_unique<host::TerminalDisplay>(*terminal_, colour_mode);
            // With redirected input `keys_` stays null and the keyboard below gets
            // `redirected_input_` instead. With a console input but no terminal, both pointers are
            // null.
            if (stdin_is_console_)
                keys_ =
                    std::make_unique<host::TerminalKeyboard>(*terminal_, clock_, description.keys);
        } else {
            display_ = std::make_unique<host::NoDisplay>();
        }
        if (!stdin_is_console_)
            redirected_input_ = std::make_unique<host::FdByteInput>(STDIN_FILENO);
        if (!stdout_is_console_) {
            redirected_output_ = std::make_unique<host::FdOutputStream>(STDOUT_FILENO);
            start.redirected_output = redirected_output_.get();
        }
        // The display and the redirected output must exist by now, since the screen is given both
        // here. The keyboard follows because it takes the screen.
        screen_.emplace(*display_, printers_[0], start);
        screen_->set_silence_wait([this] { tone_.wait_for_silence(); });
        keyboard_.emplace(*screen_, clock_, keys_.get(), redirected_input_.get());
        // Needs the screen, because the check may write the value of NO87. The verdict is only
        // stored here; `run_program` acts on it.
        verdict_ = check_start_up(dos_version, std::getenv("NO87"),
                                  [this](std::string_view bytes) { screen_->write_direct(bytes); });
        // An empty `files_layer`, or one that returns null, leaves the plain `dos_files_` in use.
        // A layer is built on `dos_files_` and so depends on it.
        if (files_layer) files_layer_ = files_layer(dos_files_);
        host::DosFiles& dos_files = files_layer_ ? *files_layer_ : dos_files_;
        // The string memory and the channel table: without them the program cannot run.
        textfile::DevicePorts ports;
        ports.printers = {&printer_devices_[0], &printer_devices_[1], &printer_devices_[2]};
        try {
            files_ = std::make_unique<textfile::DosTextFiles>(
                dos_files, textfile::default_string_memory_bytes, ports);
        } catch (const std::bad_alloc&) {
            start_up_failure_ = error::out_of_memory;
            // The second try asks for no string memory, so that `files()` and `end` still have an
            // object to work on. The stored failure makes `run_program` raise before the main
            // routine starts.
            files_ = std::make_unique<textfile::DosTextFiles>(dos_files, 0, ports);
        }
    }

    ~HostRuntime() override {
        // Runs before the members are destroyed, so the handlers are removed while the terminal
        // they were given still exists. The restore here also covers a runtime dropped without a
        // call of `end`.
        if (terminal_) terminal_->restore();
        host::remove_signal_handlers();
    }

    console::Screen& screen() override { return *screen_; }
    console::Keyboard& keyboard() override { return *keyboard_; }
    textfile::TextFiles& files() override { return *files_; }
    console::PrinterOutput& printer_output() override { return printer_output_; }
    console::ToneRequests& tone() override { return tone_; }
    std::uint8_t video_port_byte() const override { return video_port_byte_; }
    StartUpVerdict verdict() const override { return verdict_; }
    std::optional<ErrorCode> start_up_failure() const override { return start_up_failure_; }

    void end(EndVariant variant, ErrorCode error) override {
        // A copy that `end_program` may overwrite while closing; the caller's code stays as it
        // was.
        ErrorCode current_error = error;
        EndServices services{*screen_,
                             *keyboard_,
                             *files_,
                             clock_,
                             terminal_.get(),
                             stdin_is_console_,
                             stdout_is_console_,
                             [this] { close_printers(); },
                             [this] {
                                 // The tones are stopped before the sound output is finished,
                                 // since the note player writes to that output.
                                 tone_.stop();
                                 sound_->finish(clock_.now());
                             }};
        end_program(services, variant, current_error);
    }

private:
    /// Writes out and closes LPT1 to LPT3; each port counts as closed before its error is raised.
    void close_printers() {
        printer_output_.close(sites::runtime::close_first_printer);
        // Starts at 1 because `printer_output_` has already closed port 0. A failure leaves the
        // later ports open for the moment: if LPT2 raises, `close_reporting_failures` calls this
        // again and LPT3 is closed on that pass.
        for (std::size_t port = 1; port < printers_.size(); ++port) {
            const host::PrinterStatus status = printers_[port].close();
            if (status != host::PrinterStatus::ok) {
                raise_error(textfile::printer_error(status), sites::runtime::close_other_printer);
            }
        }
    }

    // From here the order of declaration is a rule: members are built from top to bottom and
    // destroyed from bottom to top. The clock and the sound output must stand above the note
    // player, and the note player above the tone generator.
    host::MonotonicClock clock_;
    std::unique_ptr<host::PosixTerminal> terminal_;
    // The keyboard reads through the terminal: declared after it, so that it goes first.
    std::unique_ptr<host::KeyboardInput> keys_;
    std::unique_ptr<host::ByteInput> redirected_input_;
    std::unique_ptr<host::Display> display_;
    std::unique_ptr<host::OutputStream> redirected_output_;
    std::unique_ptr<host::SoundOutput> sound_ =
        host::make_sound_output(std::getenv("ZENTU_SPEAKER"));
    console::NotePlayer note_player_{clock_, *sound_};
    console::ToneGenerator tone_{note_player_};
    // The printer output, the device ports and `dos_files_` below all refer to these three ports,
    // so the array must stay above them.
    std::array<host::PrinterPort, 3> printers_{
        host::PrinterPort{host::printer_target_from_environment(1)},
        host::PrinterPort{host::printer_target_from_environment(2)},
        host::PrinterPort{host::printer_target_from_environment(3)}};
    console::PrinterOutput printer_output_{printers_[0], textfile::printer_error};
    std::array<textfile::PrinterDevice, 3> printer_devices_{textfile::PrinterDevice{printers_[0]},
                                                            textfile::PrinterDevice{printers_[1]},
                                                            textfile::PrinterDevice{printers_[2]}};
    host::PosixDosFiles dos_files_{{}, {&printers_[0], &printers_[1], &printers_[2]}};
    std::unique_ptr<host::DosFiles> files_layer_;
    // Stands below `dos_files_` and `files_layer_`, so the text files go before the file services
    // they work on.
    std::unique_ptr<textfile::TextFiles> files_;
    // Optional because the screen's arguments are known only in the constructor's body; the
    // keyboard below waits for the screen in the same way. Both are filled before the constructor
    // returns, so the accessors dereference them without a test.
    std::optional<console::Screen> screen_;
    std::optional<console::Keyboard> keyboard_;
    std::uint8_t video_port_byte_ = 0;
    StartUpVerdict verdict_ = StartUpVerdict::run;
    std::optional<ErrorCode> start_up_failure_;
    bool stdin_is_console_ = false;
    bool stdout_is_console_ = false;
};

}  // namespace

// The order decides what is seen: a major version below 2 ends before NO87 is looked at, while
// 2.00 still shows the NO87 text before it is refused.
StartUpVerdict check_start_up(DosVersion version, const char* no87,
                              const std::function<void(std::string_view)>& write) {
    if (version.major < 2) return StartUpVerdict::end_silently;
    if (no87 != nullptr) {
        std::string_view value(no87);
        // Drops leading blanks. Two blanks and a word lose 2 characters; for a value of blanks
        // alone the search gives `npos`, which `std::min` cuts to the length, so nothing is left
        // and nothing is written.
        value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
        if (!value.empty()) {
            write(value);
            write("\r\n");
        }
    }
    // The minor number counts in hundredths: 2.00 is refused, 2.10 passes, and from major version
    // 3 on the minor number is not looked at.
    if (version.major == 2 && version.minor < 10) return StartUpVerdict::requires_dos_2_10;
    return StartUpVerdict::run;
}

std::unique_ptr<Runtime> start_up(DosVersion dos_version, const DosFilesLayer& files_layer) {
    return std::make_unique<HostRuntime>(dos_version, files_layer);
}

// Each road through here calls `runtime.end` once, after any report, because the end finishes the
// screen and gives the terminal back. The exit code is 0 even after a run-time error; only
// `NormalEnd` can bring another.
int run_program(Runtime& runtime, const std::function<void(Runtime&)>& main_routine) {
    switch (runtime.verdict()) {
        case StartUpVerdict::run:
            break;
        case StartUpVerdict::end_silently:
            runtime.end(EndVariant::normal, error::none);
            return 0;
        case StartUpVerdict::requires_dos_2_10:
            fatal_report(runtime.screen(), error::requires_dos_2_10, std::nullopt);
            runtime.end(EndVariant::error, error::requires_dos_2_10);
            return 0;
    }
    try {
        // Raised inside the `try`, so a start-up failure is reported and ended by the same handler
        // as an error of the main routine, but without a location.
        if (const auto failure = runtime.start_up_failure()) raise_error_without_location(*failure);
        main_routine(runtime);
    } catch (const NormalEnd& end) {
        runtime.end(EndVariant::normal, error::none);
        // A redirected input that runs out gives 0; signal 2 gives 128 + 2 = 130.
        return end.exit_code();
    } catch (const RunTimeError& failure) {
        // The break key has a message of its own, without number or address, but still ends in the
        // error variant.
        if (failure.code() == error::break_key) {
            runtime.screen().write_direct(errors::message_text(errors::message_key::break_report));
        } else {
            fatal_report(runtime.screen(), failure.code(), failure.site());
        }
        runtime.end(EndVariant::error, failure.code());
        return 0;
    } catch (const std::bad_alloc&) {
        // Memory that ran out in the C++ code itself arrives as this exception, with no call site,
        // and is reported under the program's own error.
        fatal_report(runtime.screen(), error::out_of_memory, std::nullopt);
        runtime.end(EndVariant::error, error::out_of_memory);
        return 0;
    } catch (...) {
        // Anything else thrown is a fault of the program itself, on a road no operation expects:
        // it ends the run like a run-time error, without a location to point at.
        fatal_report(runtime.screen(), error::internal_error, std::nullopt);
        runtime.end(EndVariant::error, error::internal_error);
        return 0;
    }
    // Stands outside the `try`: an exception from the end itself is not caught above, which would
    // start the end a second time.
    runtime.end(EndVariant::normal, error::none);
    return 0;
}

}  // namespace zentu::failure
