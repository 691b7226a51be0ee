#pragma once
/// A printer that records the bytes it accepts and can be told to fail from a given send on.

#include <string>
#include <string_view>

#include "host/printer/printer.hpp"

namespace zentu::fakes {

class FakePrinter final : public host::Printer {
public:
    host::PrinterStatus send(std::string_view bytes) override {
        ++sends;
        if (failing_send > 0 && sends >= failing_send) return failure;
        received.append(bytes);
        return host::PrinterStatus::ok;
    }

    /// The first send (counted from 1) that answers `status`, and every one after it.
    void fail_from_send(int send_number, host::PrinterStatus status) {
        failing_send = send_number;
        failure = status;
    }

    std::string received;
    int sends = 0;
    int failing_send = 0;
    host::PrinterStatus failure = host::PrinterStatus::write_fault;
};

}  // namespace zentu::fakes
