// The printer line output: the bytes of a line, its wrap at 80 columns and its CR LF.

#include "console/printer_output.hpp"

#include "errors/raise_error.hpp"

namespace zentu::console {

namespace {

constexpr std::uint8_t backspace = 8;
constexpr std::uint8_t line_feed = 10;
constexpr std::uint8_t carriage_return = 13;
constexpr std::uint8_t first_printable = 32;

}  // namespace

void PrinterOutput::raise_on_failure(host::PrinterStatus status, CallSite site) const {
    if (status != host::PrinterStatus::ok) raise_error(errors_(status), site);
}

void PrinterOutput::line_output(std::string_view text, CallSite site) {
    if (column_ != 0 && static_cast<int>(text.size()) > printer_width - column_) line_end(site);
    for (const char c : text) send_byte(static_cast<std::uint8_t>(c), false, site);
    line_end(site);
}

void PrinterOutput::close(CallSite site) {
    raise_on_failure(printer_.close(), site);
}

void PrinterOutput::line_end(CallSite site) {
    send_byte(carriage_return, true, site);
    // Finds the CR just sent (which brought its own LF) and is dropped.
    send_byte(line_feed, true, site);
}

void PrinterOutput::send_byte(std::uint8_t byte, bool from_line_end, CallSite site) {
    if (byte >= first_printable) {
        ++column_;
    } else if (byte == carriage_return) {
        column_ = 0;
    } else if (byte == backspace && column_ > 0) {
        --column_;
    }
    if (byte == line_feed && from_line_end && after_cr_) return;
    write_byte(byte, site);
    after_cr_ = byte == carriage_return;
    if (byte == carriage_return) write_byte(line_feed, site);
    // The line wraps after 80 printable bytes.
    if (byte >= first_printable && column_ >= printer_width) {
        send_byte(carriage_return, false, site);
    }
}

void PrinterOutput::write_byte(std::uint8_t byte, CallSite site) {
    const char c = static_cast<char>(byte);
    raise_on_failure(printer_.send(std::string_view(&c, 1)), site);
}

}  // namespace zentu::console
