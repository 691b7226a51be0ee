/*
 * Two maps hold everything: `files` has the contents by name, and `channels_` ties an open channel
 * number to a name and a read position. Reads move the position through the contents, while writes
 * append to them. Channels look their file up by name at each use, so a test can fill `files`
 * beforehand and inspect it at any point. Failures are raised as run-time errors with the caller's
 * site.
 */
#pragma once
/// An in-memory twin of the text files for the dialogue's tests: files are byte strings under
/// their names as typed; lines end in CR LF; every call is recorded. It lends runs of plain lines
/// when asked to, as the text files do, so that the paginator's run road meets its tests too.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error_codes.hpp"
#include "errors/raise_error.hpp"
#include "textfile/text_files.hpp"

namespace zentu::fakes {

class MemoryTextFiles : public textfile::TextFiles {
public:
    std::map<std::string, std::string> files;
    std::vector<std::string> calls;  ///< "open NAME CH MODE", "delete NAME", "rename A B", ...
    // Matched exactly, case included. A device is at its end from the start, has length 0 and
    // drops what is written to it.
    std::vector<std::string> device_names{"NUL"};
    std::string other_drive_prefix = "D:";
    bool lends_runs = false;     ///< lend_plain_runs lends; otherwise it lends nothing
    std::size_t lines_lent = 0;  ///< lines lent in runs so far

    // Checks the name first, then the channel, then the file, so a call with several faults raises
    // the first of these. A missing file is an error only for input; other modes create it empty.
    void open_channel(std::string_view name, std::int16_t channel, std::int16_t,
                      std::int16_t open_mode, CallSite site) override {
        // Recorded ahead of the checks, so a refused open is listed too.
        calls.push_back("open " + std::string(name) + " " + std::to_string(channel) + " " +
                        std::to_string(open_mode));
        if (name.empty()) raise_error(error::bad_file_name_or_number, site);
        if (channels_.count(channel)) raise_error(error::file_already_open, site);
        const std::string key(name);
        last_device_ = is_device(key);
        last_created_ = false;
        if (!last_device_ && !files.count(key)) {
            if (open_mode == textfile::mode::input) raise_error(error::file_not_found, site);
            files[key] = "";
            last_created_ = true;
        }
        // Only output mode empties an existing file; the other modes keep its contents.
        if (open_mode == textfile::mode::output && !last_device_) files[key].clear();
        channels_[channel] = Channel{key, open_mode, 0};
    }
    // The file must not exist yet. Open channels are checked first, so a name that is both open
    // and present raises `file_already_open`, not `file_already_exists`. The rest is an ordinary
    // open for output, recorded as such.
    void open_work_file(std::string_view name, std::int16_t channel,
                        std::int16_t /*permissions_channel*/, CallSite site) override {
        const std::string key(name);
        for (const auto& [number, open] : channels_) {
            if (open.name == key) raise_error(error::file_already_open, site);
        }
        if (files.count(key)) raise_error(error::file_already_exists, site);
        open_channel(name, channel, -1, textfile::mode::output, site);
    }
    std::int16_t end_of_file(std::int16_t channel, CallSite site) override {
        auto& open = channel_of(channel, site);
        // -1 stands for true. An empty file is at its end at once, and `>=` also covers a file
        // that another channel has cut shorter than this position.
        return open.position >= text_of(open).size() ? -1 : 0;
    }
    // With "AB", CR LF, "C" in the file, the first call returns "AB" and moves the position from 0
    // to 4; the second finds no CR LF, returns "C" and stops at 5; a third raises
    // `input_past_end`. A lone CR or LF stays in the line.
    std::string read_line(std::int16_t channel, CallSite site) override {
        auto& open = channel_of(channel, site);
        const std::string& text = text_of(open);
        if (open.position >= text.size()) raise_error(error::input_past_end, site);
        const auto end = text.find("\r\n", open.position);
        const auto stop = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(open.position, stop - open.position);
        open.position = end == std::string::npos ? text.size() : end + 2;
        return line;
    }
    void write_line(std::int16_t channel, std::string_view text, CallSite site) override {
        auto& open = channel_of(channel, site);
        // Goes to the end of the file, whatever the channel's read position.
        if (!is_device(open.name)) files[open.name].append(text).append("\r\n");
    }
    void lend_plain_runs(std::int16_t from, std::int16_t to,
                         const std::function<void(textfile::PlainRunLoan&)>& borrow,
                         CallSite site) override {
        // Leaves before the channels are looked up: `borrow` is not called, and a channel that is
        // not open raises nothing.
        if (!lends_runs) return;
        auto& in = channel_of(from, site);
        auto& out = channel_of(to, site);
        if (is_device(in.name) || is_device(out.name)) return;
        // References to map elements stay valid when the other lookup inserts one. The two
        // channels must be on different files, since the runs are views into the input string and
        // appending to it could move its bytes.
        Loan loan(files[in.name], in.position, files[out.name], lines_lent);
        borrow(loan);
    }
    void close_channels(std::initializer_list<std::int16_t> numbers, CallSite) override {
        for (auto number : numbers) {
            calls.push_back("close " + std::to_string(number));
            // A number that is not open is recorded and otherwise ignored.
            channels_.erase(number);
        }
    }
    void close_all_channels(CallSite) override { channels_.clear(); }
    std::int32_t file_length(std::int16_t channel, CallSite site) override {
        auto& open = channel_of(channel, site);
        return static_cast<std::int32_t>(text_of(open).size());
    }
    std::int16_t lowest_free_channel() override {
        std::int16_t number = 1;
        while (channels_.count(number)) ++number;
        return number;
    }
    void delete_files(std::string_view name, CallSite site) override {
        calls.push_back("delete " + std::string(name));
        if (!files.erase(std::string(name))) raise_error(error::file_not_found, site);
    }
    // The target is checked before the source, so renaming a file to its own name raises
    // `file_already_exists`.
    void rename_file(std::string_view old_name, std::string_view new_name, CallSite site) override {
        calls.push_back("rename " + std::string(old_name) + " " + std::string(new_name));
        const std::string to(new_name);
        if (files.count(to) || is_device(to)) raise_error(error::file_already_exists, site);
        auto node = files.extract(std::string(old_name));
        if (node.empty()) raise_error(error::file_not_found, site);
        node.key() = to;
        files.insert(std::move(node));
    }
    // Unlike `rename_file`, this needs the target to exist.
    void replace_file(std::string_view old_name, std::string_view new_name,
                      CallSite site) override {
        calls.push_back("replace " + std::string(old_name) + " " + std::string(new_name));
        const std::string to(new_name);
        if (!files.count(to)) raise_error(error::file_not_found, site);
        if (on_other_drive(old_name, new_name, site)) raise_error(error::rename_across_disks, site);
        auto node = files.extract(std::string(old_name));
        if (node.empty()) raise_error(error::file_not_found, site);
        // The target goes only after the source has been found, so a missing source leaves it
        // intact. It must go before the insert, which would not overwrite an existing name.
        files.erase(to);
        node.key() = to;
        files.insert(std::move(node));
    }
    bool last_open_created() const override { return last_created_; }
    bool last_open_device() const override { return last_device_; }
    bool on_other_drive(std::string_view, std::string_view new_name, CallSite) override {
        // Only the new name decides. `substr` cuts to what is there, so a name shorter than the
        // prefix is simply no match.
        return new_name.substr(0, other_drive_prefix.size()) == other_drive_prefix;
    }
    bool same_file(std::string_view name, std::string_view other_name, CallSite) override {
        return name == other_name;
    }

private:
    /// Runs of the plain lines from `position` on: lines that end in CR LF and hold no other CR,
    /// no LF, NUL or Ctrl-Z, and are no form-feed line.
    class Loan final : public textfile::PlainRunLoan {
    public:
        // Holds references only: the position is the input channel's own, so `read_line` carries
        // on where the loan stopped. The loan is good only during the `borrow` call.
        Loan(const std::string& in, std::size_t& position, std::string& out, std::size_t& lent)
            : in_(in), position_(position), out_(out), lent_(lent) {}
        // Fills one run for each entry of `max_lines`, in order. With limits 2 and 3 and four
        // plain lines ahead, it gives runs of 2 and 2 lines and returns 2. It returns 0 when the
        // next line is not plain, and leaves that line unread.
        std::size_t next_runs(std::span<const std::size_t> max_lines,
                              std::span<textfile::PlainRun> runs) override {
            std::size_t filled = 0;
            while (filled < max_lines.size() && filled < runs.size()) {
                const std::size_t start = position_;
                std::size_t lines = 0;
                while (lines < max_lines[filled] && plain_line_at(position_)) {
                    // `plain_line_at` has just found this CR LF, so the search cannot fail.
                    position_ = in_.find("\r\n", position_) + 2;
                    ++lines;
                }
                if (lines == 0) break;
                runs[filled++] = {std::string_view(in_).substr(start, position_ - start), lines};
                lent_ += lines;
                // A run short of its limit ended at a line that is not plain or at the end of the
                // text, so no further run can start.
                if (lines < max_lines[filled - 1]) break;
            }
            return filled;
        }
        // `between` is written only between two runs, not before the first or after the last.
        void write_runs(std::span<const textfile::PlainRun> runs, std::string_view between,
                        textfile::ShrinkingCopy copy) override {
            for (std::size_t i = 0; i < runs.size(); ++i) {
                if (i > 0) write_line(between);
                const std::string_view bytes = runs[i].bytes;
                if (copy == nullptr) {
                    out_.append(bytes);
                    continue;
                }
                // `copy` returns the end of what it wrote, and only that much is appended. The
                // buffer has the size of the run, so the result may be shorter but never longer.
                std::string copied(bytes.size(), '\0');
                const char* end = copy(bytes.data(), bytes.data() + bytes.size(), copied.data());
                out_.append(copied.data(), static_cast<std::size_t>(end - copied.data()));
            }
        }
        void write_line(std::string_view text) override { out_.append(text).append("\r\n"); }

    private:
        bool plain_line_at(std::size_t at) const {
            const auto end = in_.find("\r\n", at);
            // A last line without CR LF is not lent; `read_line` has to take it.
            if (end == std::string::npos) return false;
            const std::string_view line = std::string_view(in_).substr(at, end - at);
            // The length 4 is given because the literal holds a NUL, at which the view would
            // otherwise end, leaving out Ctrl-Z. A form feed bars a line only when it is the whole
            // line.
            return line != "\f" &&
                   line.find_first_of(std::string_view("\r\n\0\x1a", 4)) == std::string_view::npos;
        }
        const std::string& in_;
        std::size_t& position_;
        std::string& out_;
        std::size_t& lent_;
    };

    struct Channel {
        std::string name;
        std::int16_t mode = 0;
        std::size_t position = 0;
    };
    // The reference holds until the channel is closed.
    Channel& channel_of(std::int16_t number, CallSite site) {
        auto it = channels_.find(number);
        if (it == channels_.end()) raise_error(error::bad_file_name_or_number, site);
        return it->second;
    }
    const std::string& text_of(const Channel& open) {
        // Static because a reference to it is returned.
        static const std::string nothing;
        // A file deleted or renamed while its channel is open comes back here as a new empty entry
        // under the old name.
        return is_device(open.name) ? nothing : files[open.name];
    }
    bool is_device(const std::string& name) const {
        for (const auto& device : device_names) {
            if (device == name) return true;
        }
        return false;
    }
    std::map<std::int16_t, Channel> channels_;
    bool last_created_ = false;
    bool last_device_ = false;
};

}  // namespace zentu::fakes
