#pragma once
/// The operations on whole files and what the last open found: what the presence probe and the
/// target replacement use.

#include <cstdint>
#include <string_view>

#include "errors/call_site.hpp"
#include "textfile/channel_table.hpp"

namespace zentu::textfile {

class FileOperations : public virtual ChannelTable {
public:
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
