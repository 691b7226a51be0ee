#pragma once
/// The fatal report: the line that tells which run-time error ended the program, and where.

#include <optional>
#include <string>

#include "console/screen.hpp"
#include "errors/call_site.hpp"
#include "errors/error_codes.hpp"

namespace zentu::failure {

/// The report's line without its line breaks: the message, for a code below 0x9800 with a
/// location " in module ZENTU    at address SSSS:OOOO" (upper-case hex, leading zeros kept).
std::string fatal_report_line(ErrorCode code, const std::optional<CallSite>& location);

/// The report's bytes: CR LF, the report's line, CR LF.
std::string fatal_report_bytes(ErrorCode code, const std::optional<CallSite>& location);

/// Writes the report to standard output through the screen's direct output path.
void fatal_report(console::Screen& screen, ErrorCode code, const std::optional<CallSite>& location);

}  // namespace zentu::failure
