#pragma once
/// The first parallel printer as DOS's standard printer handle stands for it.

#include <string_view>

namespace zentu::host {

/// How a printer operation ended; the failures are the conditions that the critical-error table
/// maps.
enum class PrinterStatus {
    ok,
    unavailable,    ///< no printer configured or found: the machine has no such port
    out_of_paper,   ///< ENOSPC
    write_fault,    ///< EIO
    not_ready,      ///< EAGAIN, EBUSY, ETIMEDOUT
    unit_unknown,   ///< ENXIO, ENODEV
    other_failure,  ///< anything else
};

class Printer {
public:
    virtual ~Printer() = default;
    /// Sends the bytes; the printer opens at the first byte and stays open.
    virtual PrinterStatus send(std::string_view bytes) = 0;
    /// Closes the printer (a command fed by it is waited for); a printer never opened is `ok`.
    virtual PrinterStatus close() { return PrinterStatus::ok; }
    /// Whether the machine has this port at all; told without opening or sending anything.
    virtual bool configured() const { return true; }
};

/// The printer of a machine without a parallel port: every write answers `unavailable`.
class NoPrinter final : public Printer {
public:
    PrinterStatus send(std::string_view) override { return PrinterStatus::unavailable; }
    bool configured() const override { return false; }
};

}  // namespace zentu::host
