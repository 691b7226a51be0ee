// The fatal report's bytes: the error's message and its location.

#include "failure/fatal_report.hpp"

#include "errors/messages.hpp"

namespace zentu::failure {
namespace {

constexpr std::string_view line_break = "\r\n";

/// Four upper-case hexadecimal digits.
void append_hex4(std::string& out, std::uint16_t value) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    // Takes the highest digit first, with shifts 12, 8, 4 and 0: 0x002F gives 0, 0, 2, F.
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += digits[static_cast<unsigned>(value >> shift) & 0xFu];
    }
}

}  // namespace

std::string fatal_report_line(ErrorCode code, const std::optional<CallSite>& location) {
    std::string out(errors::error_message(code));
    // Both tests count: a start-up failure may have a low code but no location, and a code from
    // 0x9800 up drops a location even when one is given.
    if (code < error::first_without_location && location) {
        out += errors::message_text(errors::message_key::in);
        out += errors::message_text(errors::message_key::module);
        out += errors::module_name;
        out += errors::message_text(errors::message_key::at_address);
        // For the site `close_files` the text from here on ends in 8C7F:002F.
        append_hex4(out, location->segment);
        out += ':';
        append_hex4(out, location->offset);
    }
    return out;
}

std::string fatal_report_bytes(ErrorCode code, const std::optional<CallSite>& location) {
    // The leading break moves the report off a line the program had left unfinished.
    std::string out(line_break);
    out += fatal_report_line(code, location);
    out += line_break;
    return out;
}

void fatal_report(console::Screen& screen, ErrorCode code,
                  const std::optional<CallSite>& location) {
    screen.write_direct(fatal_report_bytes(code, location));
}

}  // namespace zentu::failure
