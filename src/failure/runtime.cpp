#include "failure/runtime.hpp"

#include <unistd.h>

#include <optional>

#include "failure/end_program.hpp"
#include "failure/fatal_report.hpp"
#include "failure/messages.hpp"
#include "failure/raise_error.hpp"
#include "failure/trap.hpp"
#include "host/clock.hpp"
#include "host/colour_mode.hpp"
#include "host/fd_byte_input.hpp"
#include "host/fd_output_stream.hpp"
#include "host/dos_files_posix.hpp"
#include "host/posix_terminal.hpp"
#include "host/printer.hpp"
#include "host/signals.hpp"
#include "host/terminal_display.hpp"
#include "host/terminal_keyboard.hpp"
#include "textfile/dos_text_files.hpp"

namespace zentu::failure {
namespace {

/// The screen of a program that has no terminal at all (both standard handles redirected).
class NoDisplay final : public host::Display {
public:
    void present(host::VideoMemory& memory, const host::CursorView&) override {
        memory.take_pending_scrolls();
    }
    void bell() override {}
};

/// The tone operation until the speaker is stood in for: every request is accepted and nothing
/// sounds.
class SilentTone final : public console::ToneRequests {
public:
    void sound(double, double, CallSite) override {}
};

class HostRuntime final : public Runtime {
public:
    HostRuntime() {
        const bool stdin_is_console = isatty(STDIN_FILENO) == 1;
        const bool stdout_is_console = isatty(STDOUT_FILENO) == 1;
        const host::ColourMode colour_mode = host::colour_mode_from_process_environment();
        video_port_byte_ = host::video_port_byte(colour_mode);
        terminal_ = host::PosixTerminal::open_standard();
        console::ScreenStart start;
        host::install_signal_handlers(terminal_.get());
        if (terminal_) {
            terminal_->enter_raw();
            start.cursor = terminal_->query_cursor();
            display_ = std::make_unique<host::TerminalDisplay>(*terminal_, colour_mode);
            if (stdin_is_console) keys_ = std::make_unique<host::TerminalKeyboard>(*terminal_);
        } else {
            display_ = std::make_unique<NoDisplay>();
        }
        if (!stdin_is_console) redirected_input_ = std::make_unique<host::FdByteInput>(STDIN_FILENO);
        if (!stdout_is_console) {
            redirected_output_ = std::make_unique<host::FdOutputStream>(STDOUT_FILENO);
            start.redirected_output = redirected_output_.get();
        }
        screen_.emplace(*display_, printer_, start);
        keyboard_.emplace(*screen_, clock_, keys_.get(), redirected_input_.get());
        files_ = std::make_unique<textfile::DosTextFiles>(dos_files_);
    }

    ~HostRuntime() override {
        if (terminal_) terminal_->restore();
        host::remove_signal_handlers();
    }

    console::Screen& screen() override { return *screen_; }
    console::Keyboard& keyboard() override { return *keyboard_; }
    textfile::TextFiles& files() override { return *files_; }
    console::PrinterOutput& printer_output() override { return printer_output_; }
    console::ToneRequests& tone() override { return tone_; }
    std::uint8_t video_port_byte() const override { return video_port_byte_; }
    ErrorCode current_error() const override { return current_error_; }

    int end(EndVariant variant) {
        // A channel whose close fails is freed before its error is raised, so the second round
        // finds nothing left to close.
        for (;;) {
            try {
                files_->close_all_channels();
                break;
            } catch (const RunTimeError& failure) {
                current_error_ = failure.code();
                fatal_report(*screen_, failure.code(), failure.site());
                variant = EndVariant::error;
            }
        }
        return end_program(*screen_, terminal_.get(), variant);
    }
    void set_current_error(ErrorCode code) { current_error_ = code; }

private:
    host::MonotonicClock clock_;
    std::unique_ptr<host::PosixTerminal> terminal_;
    // The keyboard reads through the terminal: declared after it, so that it goes first.
    std::unique_ptr<host::KeyboardInput> keys_;
    std::unique_ptr<host::ByteInput> redirected_input_;
    std::unique_ptr<host::Display> display_;
    std::unique_ptr<host::OutputStream> redirected_output_;
    host::NoPrinter printer_;
    console::PrinterOutput printer_output_{printer_};
    SilentTone tone_;
    host::PosixDosFiles dos_files_;
    std::unique_ptr<textfile::TextFiles> files_;
    std::optional<console::Screen> screen_;
    std::optional<console::Keyboard> keyboard_;
    std::uint8_t video_port_byte_ = 0;
    ErrorCode current_error_ = error::none;
};

}  // namespace

std::unique_ptr<Runtime> start_up() { return std::make_unique<HostRuntime>(); }

int run_program(Runtime& runtime, const std::function<void(Runtime&)>& main_routine) {
    auto& host = static_cast<HostRuntime&>(runtime);
    try {
        run_with_division_trap([&] { main_routine(runtime); });
    } catch (const NormalEnd& end) {
        const int exit_code = host.end(EndVariant::normal);
        return end.exit_code() != 0 ? end.exit_code() : exit_code;
    } catch (const RunTimeError& failure) {
        host.set_current_error(failure.code());
        if (failure.code() == error::break_key) {
            runtime.screen().write_direct(message_text(message_key::break_report));
        } else {
            fatal_report(runtime.screen(), failure.code(), failure.site());
        }
        return host.end(EndVariant::error);
    }
    return host.end(EndVariant::normal);
}

}  // namespace zentu::failure
