#include "failure/runtime.hpp"

#include <unistd.h>

#include <optional>

#include "failure/end_program.hpp"
#include "failure/fatal_report.hpp"
#include "failure/messages.hpp"
#include "failure/raise_error.hpp"
#include "failure/trap.hpp"
#include "host/colour_mode.hpp"
#include "host/fd_output_stream.hpp"
#include "host/posix_terminal.hpp"
#include "host/printer.hpp"
#include "host/terminal_display.hpp"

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

class HostRuntime final : public Runtime {
public:
    HostRuntime() {
        const bool stdout_is_console = isatty(STDOUT_FILENO) == 1;
        terminal_ = host::PosixTerminal::open_standard();
        console::ScreenStart start;
        if (terminal_) {
            terminal_->enter_raw();
            start.cursor = terminal_->query_cursor();
            display_ = std::make_unique<host::TerminalDisplay>(
                *terminal_, host::colour_mode_from_process_environment());
        } else {
            display_ = std::make_unique<NoDisplay>();
        }
        if (!stdout_is_console) {
            redirected_ = std::make_unique<host::FdOutputStream>(STDOUT_FILENO);
            start.redirected_output = redirected_.get();
        }
        screen_.emplace(*display_, printer_, start);
    }

    ~HostRuntime() override {
        if (terminal_) terminal_->restore();
    }

    console::Screen& screen() override { return *screen_; }
    ErrorCode current_error() const override { return current_error_; }

    int end(EndVariant variant) {
        return end_program(*screen_, terminal_.get(), variant);
    }
    void set_current_error(ErrorCode code) { current_error_ = code; }

private:
    std::unique_ptr<host::PosixTerminal> terminal_;
    std::unique_ptr<host::Display> display_;
    std::unique_ptr<host::OutputStream> redirected_;
    host::NoPrinter printer_;
    std::optional<console::Screen> screen_;
    ErrorCode current_error_ = error::none;
};

}  // namespace

std::unique_ptr<Runtime> start_up() { return std::make_unique<HostRuntime>(); }

int run_program(Runtime& runtime, const std::function<void(Runtime&)>& main_routine) {
    auto& host = static_cast<HostRuntime&>(runtime);
    try {
        run_with_division_trap([&] { main_routine(runtime); });
    } catch (const NormalEnd&) {
        return host.end(EndVariant::normal);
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
