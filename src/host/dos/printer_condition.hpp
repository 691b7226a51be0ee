#pragma once
/// The critical condition that DOS reports for each printer failure: one table for every road to
/// a printer (the standard printer handle, PRN and LPT names, the device words).

#include <cstdint>

#include "host/dos/dos_files.hpp"
#include "host/printer/printer.hpp"

namespace zentu::host {

struct PrinterConditionRow {
    PrinterStatus status;
    std::uint8_t critical_code;
};

inline constexpr PrinterConditionRow printer_conditions[] = {
    {PrinterStatus::unavailable, critical::unknown_unit},
    {PrinterStatus::unit_unknown, critical::unknown_unit},
    {PrinterStatus::out_of_paper, critical::out_of_paper},
    {PrinterStatus::write_fault, critical::write_fault},
    {PrinterStatus::not_ready, critical::not_ready},
    {PrinterStatus::other_failure, critical::general_failure},
};

/// The condition of a printer failure, a character device's; a general failure for anything the
/// table does not name.
constexpr CriticalCondition printer_condition(PrinterStatus status) {
    for (const auto& row : printer_conditions) {
        if (row.status == status) return {row.critical_code, false};
    }
    return {critical::general_failure, false};
}

}  // namespace zentu::host
