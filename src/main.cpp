// ZENTU: prepares a text file for a line printer.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "dialogue/batch_conversion.hpp"
#include "dialogue/main_routine.hpp"
#include "errors/error_codes.hpp"
#include "errors/messages.hpp"
#include "failure/batch_run.hpp"
#include "failure/fatal_report.hpp"
#include "failure/runtime.hpp"
#include "host/dos/dos_names.hpp"
#include "host/printer/printer_port.hpp"
#include "host/sound/sound_output.hpp"
#include "run_dialogue.hpp"

namespace zentu {
namespace {

/// The batch road's answer to a command line whose first argument is --convert or --pack: the
/// conversion's exit status, or 2 with `problem: ` and `usage` on standard error for a line it
/// cannot use. Empty for any other command line.
std::optional<int> answer_batch_line(int argc, char** argv, std::string_view usage) {
    dialogue::BatchLine line = dialogue::read_batch_line(argc, argv);
    if (line.kind == dialogue::BatchLineKind::none) return std::nullopt;
    // Names arrive as the host spells them (UTF-8); the DOS names are their code page 437 bytes.
    for (std::string* name : {&line.command.input_name, &line.command.new_name}) {
        if (line.kind != dialogue::BatchLineKind::usable) break;
        if (auto dos_name = host::cp437_name_of(*name)) {
            *name = std::move(*dos_name);
        } else {
            line.kind = dialogue::BatchLineKind::unusable;
            line.problem = *name + " has a character that code page 437 lacks";
        }
    }
    if (line.kind == dialogue::BatchLineKind::unusable) {
        failure::write_error_line("zentu: " + line.problem);
        failure::write_error_line(usage.substr(0, usage.size() - 1));
        return failure::batch_unusable;
    }
    return failure::run_batch([&](textfile::TextFiles& files) -> std::optional<std::string_view> {
        if (dialogue::convert_in_batch(line.command, files) == dialogue::BatchOutcome::completed)
            return std::nullopt;
        return dialogue::refusal_line;
    });
}

}  // namespace
}  // namespace zentu

namespace {

constexpr std::string_view usage_text =
    "Usage: zentu [FF]\n"
    "       zentu --convert [--pack] IN NEW\n"
    "Prepares a DOS text file (CR LF line ends) for a line printer: copies it into a new file\n"
    "with a form-feed line ahead of every page overflow, optionally packing each line by\n"
    "removing its spaces.\n"
    "\n"
    "  zentu            the dialogue on the terminal (or scripted from standard input)\n"
    "  zentu FF         sends one form feed to the printer\n"
    "  zentu --convert IN NEW\n"
    "                   converts IN into NEW as the dialogue's [S]tart does, without the\n"
    "                   screen: nothing on standard output, messages on standard error; exit\n"
    "                   status 0 when NEW holds the text, 1 when IN is refused or the run\n"
    "                   fails, 2 for a bad command line\n"
    "  zentu --convert --pack IN NEW\n"
    "                   the same, packing every line, as [P]ack lines and start does\n"
    "  zentu --help     this text\n"
    "  zentu --version  the version\n"
    "\n"
    "Environment:\n"
    "  ZENTU_SPEAKER         auto (default), none, or wav:PATH\n"
    "  ZENTU_LPT1..3         a device or file path, or |COMMAND (e.g. |lp -o raw)\n"
    "  NO_COLOR, COLORTERM   monochrome; 24-bit colour (truecolor or 24bit)\n";

/// The Linux conventions that come before the program's own command tail: a single --help or
/// --version argument. Exit code when one was answered.
std::optional<int> answer_convention(int argc, char** argv) {
    if (argc != 2) return std::nullopt;
    const std::string_view argument = argv[1];
    std::string_view text;
    std::string version;
    if (argument == "--help") {
        text = usage_text;
    } else if (argument == "--version") {
        version = std::string("zentu ") + ZENTU_VERSION + "\n";
        text = version;
    } else {
        return std::nullopt;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && written ? 0 : 1;
}

/// The first ZENTU_ variable that the program cannot act on, as one line for the user.
std::optional<std::string> environment_problem() {
    if (auto problem = zentu::host::sound_setting_problem(std::getenv("ZENTU_SPEAKER")))
        return problem;
    for (int port = 1; port <= 3; ++port) {
        if (auto problem = zentu::host::printer_setting_problem(port)) return problem;
    }
    return std::nullopt;
}

/// Exit code of a setting that stops the program before it starts.
constexpr int bad_setting_exit_code = 2;

/// A failure thrown by the start-up or by the orderly end itself, once the runtime is gone (its
/// terminal given back as it went): the report alone, as a failed start-up writes it.
int report_escaped_failure(zentu::ErrorCode code) {
    const std::string report = zentu::failure::fatal_report_bytes(code, std::nullopt);
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
    return 0;
}

/// What the start-up needs free beside the program's own allocations: with less, even the C++
/// run-time's reserve for exceptions may be missing, so that no failure could be raised at all.
constexpr std::size_t start_up_headroom_bytes = std::size_t{1} << 20;

bool memory_to_start() {
    void* const reserve = std::malloc(start_up_headroom_bytes);
    std::free(reserve);
    return reserve != nullptr;
}

/// "Out of memory" (7) written without allocating, before anything is set up: the fatal report on
/// standard output, or for the batch road (`batch`) its line on standard error and status 1.
int report_no_memory_to_start(bool batch) {
    const std::string_view message = zentu::errors::error_message(zentu::error::out_of_memory);
    const std::string_view line_end = batch ? "\n" : "\r\n";
    const int fd = batch ? STDERR_FILENO : STDOUT_FILENO;
    if (!batch) static_cast<void>(::write(fd, line_end.data(), line_end.size()));
    static_cast<void>(::write(fd, message.data(), message.size()));
    static_cast<void>(::write(fd, line_end.data(), line_end.size()));
    return batch ? zentu::failure::batch_failed : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto answered = answer_convention(argc, argv)) return *answered;
    if (!memory_to_start())
        return report_no_memory_to_start(zentu::dialogue::asks_for_batch(argc, argv));
    if (const auto converted = zentu::answer_batch_line(argc, argv, usage_text)) return *converted;
    if (const auto problem = environment_problem()) {
        std::fprintf(stderr, "zentu: %s\n", problem->c_str());
        return bad_setting_exit_code;
    }
    try {
        auto runtime = zentu::failure::start_up();
        return zentu::run_dialogue(*runtime, argc, argv);
    } catch (const std::bad_alloc&) {
        return report_escaped_failure(zentu::error::out_of_memory);
    } catch (...) {
        return report_escaped_failure(zentu::error::internal_error);
    }
}
