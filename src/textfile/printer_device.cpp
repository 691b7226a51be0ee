// The printers as devices of the text files, and the error of a printer condition.

#include "textfile/printer_device.hpp"

#include "errors/raise_error.hpp"
#include "host/dos/printer_condition.hpp"
#include "textfile/dos_answers.hpp"

namespace zentu::textfile {

ErrorCode printer_error(host::PrinterStatus status) {
    if (status == host::PrinterStatus::ok) return error::none;
    return critical_error(host::printer_condition(status), host::DosCode::none);
}

void PrinterDevice::send(std::string_view bytes, CallSite site) {
    const host::PrinterStatus status = printer_.send(bytes);
    if (status != host::PrinterStatus::ok) raise_error(printer_error(status), site);
}

}  // namespace zentu::textfile
