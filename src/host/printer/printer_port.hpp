#pragma once
/// The parallel printers LPT1 to LPT3 on the host: a device or file path, or a command fed
/// through a pipe, named by ZENTU_LPT1 to ZENTU_LPT3.
/// A command that ends early fails the next send (EPIPE): SIGPIPE must be ignored, as the
/// program's signal handlers ignore it.

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "host/printer/printer.hpp"

namespace zentu::host {

/// Where a printer's bytes go.
struct PrinterTarget {
    enum class Kind { none, path, command };
    Kind kind = Kind::none;
    std::string where;  ///< the path, or the command for /bin/sh -c
};

/// The target of LPT`port` (1 to 3): ZENTU_LPTn's value, "|COMMAND" being a command; unset, the
/// first of /dev/usb/lp(n-1) and /dev/lp(n-1) that exists and is writable; else none.
PrinterTarget printer_target_from_environment(int port);

/// What is wrong with ZENTU_LPT`port`, as one line for the user: an empty value, or a "|" that
/// names no command. Nothing when the variable is unset or names a path or a command.
std::optional<std::string> printer_setting_problem(int port);

/// The status that a host failure (an errno value) of a printer write stands for.
PrinterStatus printer_status_of_errno(int error_number);

class PrinterPort final : public Printer {
public:
    explicit PrinterPort(PrinterTarget target) : target_(std::move(target)) {}
    ~PrinterPort() override;
    PrinterPort(const PrinterPort&) = delete;
    PrinterPort& operator=(const PrinterPort&) = delete;

    /// Opens the target at the first byte (a command starts then); a target of kind none is
    /// `unavailable`.
    PrinterStatus send(std::string_view bytes) override;
    /// Closes the target; a command is waited for a bounded time, and one that fails, exits
    /// non-zero or does not end in time is a failure, unless a send of this job has already
    /// answered its failure (a command that died makes the next write fail and then exits with
    /// a status: one failure, answered once). After the wait, whatever of the command's process
    /// group still runs is ended (SIGTERM, then SIGKILL after a short grace): no command outlives
    /// its job.
    PrinterStatus close() override;
    /// A target is named; whether it can be opened is found at the first byte.
    bool configured() const override { return target_.kind != PrinterTarget::Kind::none; }
    /// What the commands started so far wrote to their standard error (the first 64 KiB), kept
    /// aside so that it never lands on the program's screen. The destructor, which runs after
    /// the terminal is given back, writes it to the program's standard error.
    std::string kept_messages() const;

private:
    PrinterStatus open();

    PrinterTarget target_;
    int fd_ = -1;
    pid_t command_ = -1;
    int messages_fd_ = -1;           ///< an anonymous file holding the commands' standard error
    bool failure_answered_ = false;  ///< a send of the open job has answered a failure
};

}  // namespace zentu::host
