#include "dialogue/paginator.hpp"

#include <cstddef>

#include "dialogue/line_packer.hpp"
#include "errors/raise_error.hpp"

namespace zentu::dialogue {

namespace {
constexpr std::int16_t input_channel = 1;
constexpr std::int16_t work_channel = 2;

/// The page rule for one line as read: a form-feed line starts a new page and counts one; a line
/// that takes the count past the threshold gets a form-feed line ahead of it and starts the new
/// page uncounted. True when the form-feed line goes ahead.
bool page_overflows(std::int16_t& page_lines, bool is_form_feed) {
    if (is_form_feed) page_lines = 0;
    ++page_lines;
    if (page_lines > page_threshold && !is_form_feed) {
        page_lines = 0;
        return true;
    }
    return false;
}

/// The page rule for runs of plain lines (never form-feed lines), as the lines one by one would
/// take it: the lines that still fit on the page go in one run; on a full page the next line
/// overflows it, so a form-feed line goes ahead of it, and it and the lines after it up to the
/// threshold make the new page. Returns how many lines the runs carried.
std::size_t copy_plain_runs(ModuleVariables& vars, textfile::LineFiles& files) {
    std::size_t copied = 0;
    files.lend_plain_runs(input_channel, work_channel, [&](textfile::PlainRunLoan& loan) {
        for (;;) {
            const bool page_full = vars.page_line_count >= page_threshold;
            const auto room = static_cast<std::size_t>(
                page_full ? page_threshold + 1 : page_threshold - vars.page_line_count);
            const textfile::PlainRun run = loan.next_run(room);
            if (run.lines == 0) return;
            copied += run.lines;
            const auto lines = static_cast<std::int16_t>(run.lines);
            vars.page_line_count =
                static_cast<std::int16_t>(page_full ? lines - 1 : vars.page_line_count + lines);
            if (page_full) loan.write_line(form_feed_line);
            if (vars.pack_mode == 1) {
                write_packed(loan, run.bytes);
            } else {
                loan.write_run(run.bytes);
            }
        }
    });
    return copied;
}

}  // namespace

void paginate(ModuleVariables& vars, textfile::LineFiles& files,
              const std::function<void()>& end_if_signalled) {
    files.open_channel(vars.current_name, input_channel, textfile::default_record_length,
                       textfile::mode::input);
    // Created exclusively: an existing doc.tmp (or the input itself) is refused before anything
    // is written, so the conversion never truncates a file.
    files.open_work_file(work_file_name, work_channel);
    while (files.end_of_file(input_channel) == 0) {
        end_if_signalled();
        // Runs of ordinary lines go over straight from the input's buffer.
        if (copy_plain_runs(vars, files) > 0) continue;
        // Every other line (a form-feed line, a line with bytes that read_line treats apart, a
        // line across the end of the input's buffer) goes by itself.
        vars.current_line = files.read_line(input_channel);
        // The page decisions look at the line as read, before packing.
        if (page_overflows(vars.page_line_count, vars.current_line == form_feed_line)) {
            files.write_line(work_channel, form_feed_line);
        }
        if (vars.pack_mode == 1) pack_line(vars);
        files.write_line(work_channel, vars.current_line);
    }
    files.write_line(work_channel, form_feed_line);
    files.close_channels({input_channel});
    files.close_channels({work_channel});
}

}  // namespace zentu::dialogue
