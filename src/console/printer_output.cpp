#include "console/printer_output.hpp"

#include <string>

#include "failure/error_codes.hpp"
#include "failure/raise_error.hpp"

namespace zentu::console {

namespace {

struct PrinterFailure {
    host::PrinterStatus status;
    ErrorCode error;
};

/// A printer is a character device: its conditions map as the critical-error table says.
constexpr PrinterFailure printer_failures[] = {
    {host::PrinterStatus::unavailable, error::device_unavailable},
    {host::PrinterStatus::unit_unknown, error::device_unavailable},
    {host::PrinterStatus::out_of_paper, error::out_of_paper},
    {host::PrinterStatus::write_fault, error::device_fault},
    {host::PrinterStatus::not_ready, error::device_timeout},
    {host::PrinterStatus::other_failure, error::device_io_error},
};

}  // namespace

void PrinterOutput::line_output(std::string_view text, CallSite site) {
    std::string bytes(text);
    bytes += "\r\n";
    const host::PrinterStatus status = printer_.send(bytes);
    if (status == host::PrinterStatus::ok) return;
    for (const auto& failure : printer_failures) {
        if (failure.status == status) raise_error(failure.error, site);
    }
    raise_error(error::device_io_error, site);
}

}  // namespace zentu::console
