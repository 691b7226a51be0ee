// A test-only program: performs the screen operations of a script on the real terminal, through
// the program's own start-up, guarded run and orderly end. Its exit code is the program's.
//
// Usage: screen_driver SCRIPT. One command per line; blank lines and lines starting with '#' are
// skipped. A number is any integer, "-" an omitted one; a text is in double quotes, with the
// escapes \\ \" \r \n \t and \xHH.
//
//   locate R C        cursor placement          color [F [B [D]]]  colour selection
//   cls               screen clear              mode N             screen mode reset
//   text "..."        text without line end     line "..."         text with line end
//   direct "..."      the reports' output path  beep               the beep
//   sleep MS          a pause                   divide A B         an int division A / B
//   raise N           raises error N here       repeat N COMMAND   COMMAND N times
//   throw             throws a standard library exception that no operation raises
//   wait_rows N       waits until the terminal has N rows (a test resizes it meanwhile)
//   open_output N "NAME"   opens file NAME for output on channel N
//   write_line N "..."     writes the text and CR LF to channel N
//
// A script that cannot be read or parsed ends the driver with exit code 2 before the terminal is
// touched.

#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "errors/raise_error.hpp"
#include "failure/runtime.hpp"
#include "textfile/text_files.hpp"

namespace {

using zentu::console::LineEnd;
using zentu::console::Screen;

enum class Operation {
    locate,
    color,
    cls,
    text,
    line,
    mode,
    beep,
    direct,
    sleep,
    divide,
    raise,
    throw_exception,
    open_output,
    write_line,
    wait_rows,
};

struct OperationName {
    std::string_view name;
    Operation operation;
};

constexpr OperationName operation_names[] = {
    {"locate", Operation::locate},
    {"color", Operation::color},
    {"cls", Operation::cls},
    {"text", Operation::text},
    {"line", Operation::line},
    {"mode", Operation::mode},
    {"beep", Operation::beep},
    {"direct", Operation::direct},
    {"sleep", Operation::sleep},
    {"divide", Operation::divide},
    {"raise", Operation::raise},
    {"throw", Operation::throw_exception},
    {"open_output", Operation::open_output},
    {"write_line", Operation::write_line},
    {"wait_rows", Operation::wait_rows},
};

struct Command {
    Operation operation = Operation::cls;
    std::vector<std::optional<int>> numbers;
    std::string text;
    long repeat = 1;
};

class ParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Reads the words of one script line.
class LineReader {
public:
    explicit LineReader(std::string_view line) : rest_(line) {}

    bool at_end() {
        skip_blanks();
        return rest_.empty();
    }

    std::string_view word() {
        skip_blanks();
        const auto end = rest_.find_first_of(" \t");
        std::string_view result = rest_.substr(0, end);
        rest_.remove_prefix(result.size());
        if (result.empty()) throw ParseError("missing argument");
        return result;
    }

    std::optional<int> number() {
        const std::string_view text = word();
        if (text == "-") return std::nullopt;
        int value = 0;
        const bool hex = text.starts_with("0x") || text.starts_with("0X");
        const std::string_view digits = hex ? text.substr(2) : text;
        auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
        if (error != std::errc{} || end != digits.data() + digits.size())
            throw ParseError("not a number: " + std::string(text));
        return value;
    }

    int required_number() {
        auto value = number();
        if (!value) throw ParseError("a number is required here");
        return *value;
    }

    std::string quoted() {
        skip_blanks();
        if (rest_.empty() || rest_.front() != '"') throw ParseError("a quoted text is required");
        rest_.remove_prefix(1);
        std::string result;
        while (!rest_.empty() && rest_.front() != '"') {
            char c = take();
            if (c == '\\') c = escape();
            result += c;
        }
        if (rest_.empty()) throw ParseError("unterminated text");
        rest_.remove_prefix(1);
        return result;
    }

private:
    void skip_blanks() {
        while (!rest_.empty() && (rest_.front() == ' ' || rest_.front() == '\t'))
            rest_.remove_prefix(1);
    }

    char take() {
        if (rest_.empty()) throw ParseError("unterminated text");
        const char c = rest_.front();
        rest_.remove_prefix(1);
        return c;
    }

    char escape() {
        switch (const char c = take()) {
            case '\\':
            case '"':
                return c;
            case 'r':
                return '\r';
            case 'n':
                return '\n';
            case 't':
                return '\t';
            case 'x': {
                if (rest_.size() < 2) throw ParseError("\\x needs two hex digits");
                unsigned value = 0;
                auto [end, error] = std::from_chars(rest_.data(), rest_.data() + 2, value, 16);
                if (error != std::errc{} || end != rest_.data() + 2)
                    throw ParseError("\\x needs two hex digits");
                rest_.remove_prefix(2);
                return static_cast<char>(value);
            }
            default:
                throw ParseError(std::string("unknown escape \\") + c);
        }
    }

    std::string_view rest_;
};

Command parse_command(LineReader& reader) {
    const std::string_view name = reader.word();
    Command command;
    if (name == "repeat") {
        const long count = reader.required_number();
        command = parse_command(reader);
        command.repeat *= count;
        return command;
    }
    bool known = false;
    for (const auto& entry : operation_names) {
        if (entry.name == name) {
            command.operation = entry.operation;
            known = true;
        }
    }
    if (!known) throw ParseError("unknown command: " + std::string(name));

    switch (command.operation) {
        case Operation::locate:
        case Operation::divide:
            command.numbers = {reader.number(), reader.number()};
            break;
        case Operation::color:
            while (!reader.at_end() && command.numbers.size() < 3)
                command.numbers.push_back(reader.number());
            break;
        case Operation::mode:
        case Operation::sleep:
        case Operation::raise:
        case Operation::wait_rows:
            command.numbers = {reader.required_number()};
            break;
        case Operation::text:
        case Operation::line:
        case Operation::direct:
            command.text = reader.quoted();
            break;
        case Operation::open_output:
        case Operation::write_line:
            command.numbers = {reader.required_number()};
            command.text = reader.quoted();
            break;
        case Operation::cls:
        case Operation::beep:
        case Operation::throw_exception:
            break;
    }
    if (command.operation == Operation::divide && (!command.numbers[0] || !command.numbers[1]))
        throw ParseError("divide needs two numbers");
    if (!reader.at_end()) throw ParseError("unexpected words after the command");
    return command;
}

std::vector<Command> read_script(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw ParseError(std::string("cannot read ") + path);
    std::vector<Command> commands;
    std::string line;
    int line_number = 0;
    while (std::getline(file, line)) {
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        LineReader reader(line);
        if (reader.at_end() || line.front() == '#') continue;
        try {
            commands.push_back(parse_command(reader));
        } catch (const ParseError& error) {
            throw ParseError("line " + std::to_string(line_number) + ": " + error.what());
        }
    }
    return commands;
}

/// A plain int division, left to trap: the sanitizer must not catch the fault first.
__attribute__((no_sanitize("undefined"))) int divide(int dividend, int divisor) {
    volatile int a = dividend;
    volatile int b = divisor;
    return a / b;
}

/// Where a quotient goes, so that the division is not left out.
volatile int last_quotient = 0;

std::optional<int> argument(const Command& command, std::size_t index) {
    return index < command.numbers.size() ? command.numbers[index] : std::nullopt;
}

/// Returns once the terminal has `rows` rows, or after a minute: the bound only guards against a
/// test that never resizes. The kernel signals the resize before it shows the new size, so the
/// program has been told of it by then.
void wait_for_rows(int rows) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < give_up) {
        winsize size{};
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row == rows) return;
        // A resize makes no event the driver can wait on: look again at short intervals.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::int16_t channel_of(const Command& command) {
    return static_cast<std::int16_t>(*argument(command, 0));
}

void perform(zentu::failure::Runtime& runtime, const Command& command) {
    Screen& screen = runtime.screen();
    switch (command.operation) {
        case Operation::locate:
            screen.place_cursor(argument(command, 0), argument(command, 1));
            break;
        case Operation::color:
            screen.select_colour(argument(command, 0), argument(command, 1), argument(command, 2));
            break;
        case Operation::cls:
            screen.clear_screen();
            break;
        case Operation::text:
            screen.write_text(command.text, LineEnd::without);
            break;
        case Operation::line:
            screen.write_text(command.text, LineEnd::with);
            break;
        case Operation::mode:
            screen.reset_screen_mode(*argument(command, 0));
            break;
        case Operation::beep:
            screen.beep();
            break;
        case Operation::direct:
            screen.write_direct(command.text);
            break;
        case Operation::sleep:
            std::this_thread::sleep_for(std::chrono::milliseconds(*argument(command, 0)));
            break;
        case Operation::divide:
            last_quotient = divide(*argument(command, 0), *argument(command, 1));
            break;
        case Operation::raise:
            zentu::raise_error(static_cast<zentu::ErrorCode>(*argument(command, 0)),
                               zentu::CallSite{});
        case Operation::throw_exception:
            throw std::logic_error("a road nobody has met yet");
        case Operation::open_output:
            runtime.files().open_channel(command.text, channel_of(command),
                                         zentu::textfile::default_record_length,
                                         zentu::textfile::mode::output);
            break;
        case Operation::write_line:
            runtime.files().write_line(channel_of(command), command.text);
            break;
        case Operation::wait_rows:
            wait_for_rows(*argument(command, 0));
            break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // --dos MAJOR.MINOR starts as on that DOS version, for the start-up's roads.
    zentu::failure::DosVersion version = zentu::failure::host_dos_version;
    if (argc == 4 && std::string_view(argv[1]) == "--dos" &&
        std::sscanf(argv[2], "%d.%d", &version.major, &version.minor) == 2) {
        argv += 2;
        argc -= 2;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: screen_driver [--dos MAJOR.MINOR] SCRIPT\n");
        return 2;
    }
    std::vector<Command> commands;
    try {
        commands = read_script(argv[1]);
    } catch (const ParseError& error) {
        std::fprintf(stderr, "screen_driver: %s\n", error.what());
        return 2;
    }

    auto runtime = zentu::failure::start_up(version);
    return zentu::failure::run_program(*runtime, [&](zentu::failure::Runtime& running) {
        for (const auto& command : commands)
            for (long i = 0; i < command.repeat; ++i) perform(running, command);
    });
}
