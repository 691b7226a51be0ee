/*
 * Hands a device word's bytes to the host printer and raises any status but ok at the caller's
 * site.
 */
#include "failure/printer_device.hpp"

#include "console/printer_output.hpp"
#include "errors/raise_error.hpp"

namespace zentu::failure {

void PrinterDevice::send(std::string_view bytes, CallSite site) {
    const host::PrinterStatus status = printer_.send(bytes);
    if (status != host::PrinterStatus::ok) raise_error(console::printer_error(status), site);
}

}  // namespace zentu::failure
