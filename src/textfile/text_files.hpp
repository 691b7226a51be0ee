#pragma once
/// Numbered channels on files in the DOS text conventions, and the operations on whole files: the
/// interface the dialogue and the orderly end call.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "errors/call_site.hpp"
#include "textfile/plain_run_loan.hpp"

namespace zentu::textfile {

/// Open modes, by their DOS numbers.
namespace mode {
inline constexpr std::int16_t input = 1;
inline constexpr std::int16_t output = 2;
inline constexpr std::int16_t random = 4;
}  // namespace mode

/// The record length that asks for the default buffer.
inline constexpr std::int16_t default_record_length = -1;

/// The table of numbered channels, the lines read and written on them, and the operations on
/// whole files. No operation returns a status: a failure raises its numbered run-time error at
/// the caller's site.
class TextFiles {
public:
    virtual ~TextFiles() = default;

    // The channel table: opening and closing numbered channels.

    /// Opens `name` (or a device word such as "LPT1:") on `channel` in `open_mode`.
    virtual void open_channel(std::string_view name, std::int16_t channel,
                              std::int16_t record_length, std::int16_t open_mode,
                              CallSite site = {}) = 0;
    /// Closes the channels in the order given; a channel that is not open is passed over.
    virtual void close_channels(std::initializer_list<std::int16_t> channels,
                                CallSite site = {}) = 0;
    /// Closes every open channel, lowest number first (the orderly end).
    virtual void close_all_channels(CallSite site = {}) = 0;

    // Lines: what the paginator uses.

    /// Opens the work file for output, creating it exclusively (never through a link): "File
    /// already open" (55) when an open channel holds the same file, "Path/File access error" (75)
    /// when a read-only file of the name exists, "File already exists" (58) when any other file
    /// of the name exists. No existing file is ever truncated by it. It grants nobody
    /// more than the disk file open on `permissions_channel` does (no such channel: the default
    /// permissions).
    virtual void open_work_file(std::string_view name, std::int16_t channel,
                                std::int16_t permissions_channel, CallSite site = {}) = 0;
    /// -1 when the text of the input channel has ended, else 0.
    virtual std::int16_t end_of_file(std::int16_t channel, CallSite site = {}) = 0;
    /// The next text line of an input channel, without its line end.
    virtual std::string read_line(std::int16_t channel, CallSite site = {}) = 0;
    /// The text and CR LF to an output channel.
    virtual void write_line(std::int16_t channel, std::string_view text, CallSite site = {}) = 0;
    /// Lends `borrow` the runs of plain lines that come next on input channel `from` and writes
    /// what it asks to output channel `to` (see PlainRunLoan). Every borrowed byte is written or
    /// copied into the output's own buffer before this returns, on every road, a failure's
    /// included; a failed write is raised here, at `site`. Any channel pair but a disk input and
    /// a disk output lends nothing (`borrow` is not called).
    virtual void lend_plain_runs(std::int16_t from, std::int16_t to,
                                 const std::function<void(PlainRunLoan&)>& borrow,
                                 CallSite site = {}) = 0;

    // Whole files and what the last open found: what the presence probe and the target
    // replacement use.

    /// The length in bytes of the file open on `channel`.
    virtual std::int32_t file_length(std::int16_t channel, CallSite site = {}) = 0;
    /// The lowest channel number no open channel bears (256 when all are taken).
    virtual std::int16_t lowest_free_channel() = 0;
    /// Deletes every file that matches `name` (a name or a pattern).
    virtual void delete_files(std::string_view name, CallSite site = {}) = 0;
    /// Gives the file `old_name` the name `new_name`; never replaces an existing file.
    virtual void rename_file(std::string_view old_name, std::string_view new_name,
                             CallSite site = {}) = 0;
    /// Gives the file `old_name` the name `new_name` in place of the file of that name, as
    /// delete_files (new name) and then rename_file would, but never without a file under the
    /// new name: every check of that deletion and then of that rename is made first, with the
    /// same errors in the same order, and one step then replaces the old file by the renamed one.
    virtual void replace_file(std::string_view old_name, std::string_view new_name,
                              CallSite site = {}) = 0;

    /// Whether the last successful open_channel created the file (no file of the name existed
    /// just before it), so that the presence probe deletes only a file it made.
    virtual bool last_open_created() const = 0;
    /// Whether the last successful open_channel reached a character device (NUL, CON, a device
    /// word) rather than a file: such a name is never deleted.
    virtual bool last_open_device() const = 0;
    /// Whether `new_name` leads to another file system than `old_name` (the host's other drive),
    /// asked before anything is deleted for a rename.
    virtual bool on_other_drive(std::string_view old_name, std::string_view new_name,
                                CallSite site = {}) = 0;
    /// Whether `name` leads to the same file as `other_name` (equal full names, or one file to the
    /// host, through a link or another spelling).
    virtual bool same_file(std::string_view name, std::string_view other_name,
                           CallSite site = {}) = 0;
};

}  // namespace zentu::textfile
