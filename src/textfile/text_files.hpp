#pragma once
/// Numbered channels on files in the DOS text conventions, and the operations on whole files.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "errors/call_site.hpp"

namespace zentu::textfile {

/// Open modes, by their DOS numbers.
namespace mode {
inline constexpr std::int16_t input = 1;
inline constexpr std::int16_t output = 2;
inline constexpr std::int16_t random = 4;
}  // namespace mode

/// The record length that asks for the default buffer.
inline constexpr std::int16_t default_record_length = -1;

/// The channel table and the file operations. No operation returns a status: a failure raises
/// its numbered run-time error at the caller's site.
class TextFiles {
public:
    virtual ~TextFiles() = default;

    /// Opens `name` (or a device word such as "LPT1:") on `channel` in `open_mode`.
    virtual void open_channel(std::string_view name, std::int16_t channel,
                              std::int16_t record_length, std::int16_t open_mode,
                              CallSite site = {}) = 0;
    /// Opens the work file for output, creating it exclusively (never through a link): 55 when an
    /// open channel holds the same file, 75 when a read-only file of the name exists, 58 when any
    /// other file of the name exists. No existing file is ever truncated by it.
    virtual void open_work_file(std::string_view name, std::int16_t channel,
                                CallSite site = {}) = 0;
    /// -1 when the text of the input channel has ended, else 0.
    virtual std::int16_t end_of_file(std::int16_t channel, CallSite site = {}) = 0;
    /// The next text line of an input channel, without its line end.
    virtual std::string read_line(std::int16_t channel, CallSite site = {}) = 0;
    /// The text and CR LF to an output channel.
    virtual void write_line(std::int16_t channel, std::string_view text, CallSite site = {}) = 0;
    /// Copies the plain lines that come next on input channel `from` to output channel `to`,
    /// giving the same bytes as read_line and write_line would (without bytes 32 when
    /// `drop_spaces`), and returns how many it copied. A plain line ends in CR LF, holds no NUL,
    /// LF or Ctrl-Z, is not a form-feed line and is short enough for read_line; the copy stops
    /// before any other line, which read_line then reads. Each line takes the page rule:
    /// when `page_lines` (the lines on the page) has reached `page_threshold`, a form-feed line
    /// goes out ahead of it and the new page starts with it uncounted (0); otherwise it counts
    /// one. This version copies none.
    virtual std::size_t copy_plain_lines(std::int16_t /*from*/, std::int16_t /*to*/,
                                         std::int16_t& /*page_lines*/,
                                         std::int16_t /*page_threshold*/, bool /*drop_spaces*/,
                                         CallSite /*site*/ = {}) {
        return 0;
    }
    /// Closes the channels in the order given; a channel that is not open is passed over.
    virtual void close_channels(std::initializer_list<std::int16_t> channels,
                                CallSite site = {}) = 0;
    /// Closes every open channel, lowest number first (the orderly end).
    virtual void close_all_channels(CallSite site = {}) = 0;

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
