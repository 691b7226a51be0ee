#include "dialogue/paginator.hpp"

#include <cstddef>

#include "dialogue/line_packer.hpp"
#include "errors/raise_error.hpp"

namespace zentu::dialogue {

namespace {
constexpr std::int16_t input_channel = 1;
constexpr std::int16_t work_channel = 2;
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
        // Runs of ordinary lines take the page rule in the text files, straight from the
        // input's buffer.
        if (files.copy_plain_lines(input_channel, work_channel, vars.page_line_count,
                                   page_threshold, vars.pack_mode == 1) > 0) {
            continue;
        }
        // Every other line (a form-feed line, a line with bytes that read_line treats apart, a
        // line across the end of the input's buffer) takes the rule by itself.
        vars.current_line = files.read_line(input_channel);
        // The page decisions look at the line as read, before packing.
        const bool is_form_feed = vars.current_line == form_feed_line;
        if (is_form_feed) vars.page_line_count = 0;
        ++vars.page_line_count;
        if (vars.page_line_count > page_threshold && !is_form_feed) {
            files.write_line(work_channel, form_feed_line);
            vars.page_line_count = 0;
        }
        if (vars.pack_mode == 1) pack_line(vars);
        files.write_line(work_channel, vars.current_line);
    }
    files.write_line(work_channel, form_feed_line);
    files.close_channels({input_channel});
    files.close_channels({work_channel});
}

}  // namespace zentu::dialogue
