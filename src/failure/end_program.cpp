// The orderly end: closing with failures reported, silence, the key prompt, the restore.

#include "failure/end_program.hpp"

#include <chrono>

#include "errors/messages.hpp"
#include "errors/program_sites.hpp"
#include "errors/raise_error.hpp"
#include "failure/fatal_report.hpp"

namespace zentu::failure {

namespace {

/// Closes what holds data for a file or the printer; each failure is reported on the screen.
void close_everything(EndServices& services, EndVariant& variant, ErrorCode& current_error) {
    close_reporting_failures(services.files, services.close_printer,
                             [&](const RunTimeError& failure) {
                                 // The newest failure replaces the code and turns the variant to
                                 // error, so a run that ended normally but failed on closing is
                                 // treated by `end_program` as an error end.
                                 current_error = failure.code();
                                 variant = EndVariant::error;
                                 fatal_report(services.screen, failure.code(), failure.site());
                             });
}

void prompt_for_a_key(EndServices& services) {
    auto& screen = services.screen;
    screen.write_direct("\r\n");
    screen.write_direct(errors::message_text(errors::message_key::hit_any_key));
    // The pause stands before the discard: in the other order a key arriving within these 100 ms
    // would answer the prompt before it was read.
    services.clock.sleep_until(services.clock.now() +
                               std::chrono::milliseconds(prompt_discard_delay_ms));
    services.keyboard.discard_typed();
    try {
        services.keyboard.wait_for_key();
    } catch (const NormalEnd&) {
        // A signal from outside ends the wait as a key would.
    }
    screen.write_direct("\r\n");
}

}  // namespace

void close_reporting_failures(textfile::TextFiles& files,
                              const std::function<void()>& close_printer,
                              const std::function<void(const RunTimeError&)>& report) {
    // A pass that raises starts again from the channels, so the printer is reached only once they
    // have closed without an error. Two failing channels give two reports, and the third pass
    // closes the printer and returns.
    for (;;) {
        try {
            files.close_all_channels(sites::end_program::close_files);
            if (close_printer) close_printer();
            return;
        } catch (const RunTimeError& failure) {
            report(failure);
        }
    }
}

void end_program(EndServices& services, EndVariant variant, ErrorCode& current_error) {
    close_everything(services, variant, current_error);
    if (services.silence) services.silence();
    // Tested after closing, because `close_everything` may have changed both `variant` and
    // `current_error`. A code of 0x9800 or above, or one redirected handle, skips the prompt, so a
    // redirected run does not wait for a key.
    if (variant == EndVariant::error && current_error < error::first_without_location &&
        services.input_is_console && services.output_is_console) {
        prompt_for_a_key(services);
    }
    auto& state = services.screen.state();
    state.cursor_shown = true;
    state.cursor_shape = host::CursorShape::start;
    services.screen.finish();
    if (services.terminal != nullptr) services.terminal->restore();
}

}  // namespace zentu::failure
