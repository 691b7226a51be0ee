// The paginator: the input copied into the work file with the page rule, packed in pack mode.
#include "dialogue/paginator.hpp"

#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "errors/program_sites.hpp"
#include "textfile/text_bytes.hpp"

namespace zentu::dialogue {
namespace {
constexpr std::int16_t input_channel = 1;
constexpr std::int16_t work_channel = 2;
/// The packed copy: the text files' vector copy that leaves out the spaces, on both roads.
constexpr textfile::ShrinkingCopy packed_copy = textfile::pack_bytes;
std::size_t copy_plain_runs(ModuleVariables& vars, textfile::TextFiles& files);
}  // namespace

void paginate(ModuleVariables& vars, textfile::TextFiles& files,
              const std::function<void()>& end_if_signalled) {
    files.open_channel(vars.current_name, input_channel, textfile::default_record_length,
                       textfile::mode::input, sites::paginator::open_input);
    // Created exclusively: an existing doc.tmp (or the input itself) is refused before anything
    // is written, so the conversion never truncates a file.
    files.open_work_file(work_file_name, work_channel, input_channel,
                         sites::paginator::open_work_file);
    while (files.end_of_file(input_channel, sites::paginator::end_of_input) == 0) {
        end_if_signalled();
        // Runs of ordinary lines take the page rule below, straight from the input's buffer,
        // which the text files lend.
        if (copy_plain_runs(vars, files) > 0) {
            continue;
        }
        // Every other line (a form-feed line, a line with bytes that read_line treats apart, a
        // line across the end of the input's buffer) takes the rule by itself, as read (the
        // page decisions look at the line before packing).
        vars.current_line = files.read_line(input_channel, sites::paginator::read_line);
        // The page rule for a line as read: a form-feed line starts a new page and counts one.
        const bool is_form_feed = vars.current_line == form_feed_line;
        if (is_form_feed) vars.page_line_count = 0;
        ++vars.page_line_count;
        if (vars.page_line_count > page_threshold && !is_form_feed) {
            files.write_line(work_channel, form_feed_line, sites::paginator::page_form_feed);
            vars.page_line_count = 0;  // the line that overflows starts the new page uncounted
        }
        if (vars.pack_mode == 1) pack_line(vars);
        files.write_line(work_channel, vars.current_line, sites::paginator::write_line);
    }
    files.write_line(work_channel, form_feed_line, sites::paginator::closing_form_feed);
    files.close_channels({input_channel}, sites::paginator::close_input);
    files.close_channels({work_channel}, sites::paginator::close_work_file);
    // Making the work file durable takes a while: an end asked for meanwhile comes before the
    // replacement.
    end_if_signalled();
}

void pack_line(ModuleVariables& vars) {
    const std::string& line = vars.current_line;
    std::string packed(line.size(), '\0');
    const char* const end = packed_copy(line.data(), line.data() + line.size(), packed.data());
    packed.resize(static_cast<std::size_t>(end - packed.data()));
    vars.current_line = std::move(packed);
}

namespace {

/// How many pages one call of the loan carries at most: files of short lines would otherwise pay
/// for a call or two per page.
constexpr std::size_t pages_per_call = 32;

/// The page rule for runs of plain lines (never form-feed lines), as the lines one by one take
/// it above: the lines that still fit on the page go in one run; on a full page the next line
/// overflows it, so a form-feed line goes ahead of it, and it and the lines after it up to the
/// threshold make the new page. Returns how many lines the runs carried. The runs take the place
/// of the lines' writes above, so a failed write is raised at the line write's address.
std::size_t copy_plain_runs(ModuleVariables& vars, textfile::TextFiles& files) {
    std::size_t copied = 0;
    const auto borrow = [&](textfile::PlainRunLoan& loan) {
        // The rest of this page, then new pages, each of the line that overflows the page before
        // and the threshold's lines after it.
        std::array<std::size_t, pages_per_call> room{};
        std::array<textfile::PlainRun, pages_per_call> pages{};
        for (;;) {
            const bool page_full = vars.page_line_count >= page_threshold;
            room.fill(static_cast<std::size_t>(page_threshold) + 1);
            if (!page_full)
                room[0] = static_cast<std::size_t>(page_threshold - vars.page_line_count);
            const std::size_t filled = loan.next_runs(room, pages);
            if (filled == 0) return;
            for (std::size_t i = 0; i < filled; ++i) copied += pages[i].lines;
            const auto last_lines = static_cast<std::int16_t>(pages[filled - 1].lines);
            vars.page_line_count = static_cast<std::int16_t>(
                page_full || filled > 1 ? last_lines - 1 : vars.page_line_count + last_lines);
            if (page_full) loan.write_line(form_feed_line);
            const std::span<const textfile::PlainRun> written(pages.data(), filled);
            // Packed runs go through the same copy as a packed line.
            loan.write_runs(written, form_feed_line, vars.pack_mode == 1 ? packed_copy : nullptr);
        }
    };
    files.lend_plain_runs(input_channel, work_channel, borrow, sites::paginator::write_line);
    return copied;
}

}  // namespace

}  // namespace zentu::dialogue
