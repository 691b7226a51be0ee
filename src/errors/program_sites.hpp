#pragma once
/// The addresses of the program's own failing calls: one fixed pair for each call, from here only.

#include <cstdint>

#include "errors/call_site.hpp"

namespace zentu::sites {

/// One segment for each file of the program's own code, one offset for each of its calls that can
/// fail. The numbers are fixed: an edit of the code moves no address, only a call added or taken
/// away adds or takes away a row. A call reached on several roads (the dialogue's and the batch
/// road's, a line's write and the write of a lent run) has its one row on all of them.
namespace segment {
inline constexpr std::uint16_t main_routine = 0xF649;
inline constexpr std::uint16_t paginator = 0x7FD4;
inline constexpr std::uint16_t presence_probe = 0xD1B7;
inline constexpr std::uint16_t attention_tone = 0x200E;
inline constexpr std::uint16_t end_program = 0x8C7F;
inline constexpr std::uint16_t runtime = 0x4E2D;
}  // namespace segment

namespace main_routine {
inline constexpr CallSite printer_form_feed{segment::main_routine, 0x0033};
inline constexpr CallSite input_colour{segment::main_routine, 0x003F};
inline constexpr CallSite input_clear{segment::main_routine, 0x0040};
inline constexpr CallSite input_blank_line{segment::main_routine, 0x0041};
inline constexpr CallSite input_banner{segment::main_routine, 0x0042};
inline constexpr CallSite input_prompt_cursor{segment::main_routine, 0x0044};
inline constexpr CallSite input_name{segment::main_routine, 0x0045};
inline constexpr CallSite refusal_cursor{segment::main_routine, 0x004E};
inline constexpr CallSite refusal_line{segment::main_routine, 0x004F};
inline constexpr CallSite new_name_cursor{segment::main_routine, 0x0053};
inline constexpr CallSite new_name{segment::main_routine, 0x0054};
inline constexpr CallSite menu_cursor{segment::main_routine, 0x0055};
inline constexpr CallSite menu_line{segment::main_routine, 0x0056};
inline constexpr CallSite notice_cursor{segment::main_routine, 0x0065};
inline constexpr CallSite packing_notice{segment::main_routine, 0x0066};
inline constexpr CallSite progress_cursor{segment::main_routine, 0x0068};
inline constexpr CallSite progress_start{segment::main_routine, 0x0069};
inline constexpr CallSite progress_name{segment::main_routine, 0x006A};
inline constexpr CallSite progress_end{segment::main_routine, 0x006B};
inline constexpr CallSite completion_cursor{segment::main_routine, 0x006D};
inline constexpr CallSite completion{segment::main_routine, 0x006E};
inline constexpr CallSite goodbye_cursor{segment::main_routine, 0x0074};
inline constexpr CallSite goodbye{segment::main_routine, 0x0075};
inline constexpr CallSite goodbye_colour{segment::main_routine, 0x0076};
inline constexpr CallSite goodbye_rest{segment::main_routine, 0x0077};
inline constexpr CallSite screen_mode_reset{segment::main_routine, 0x0078};
}  // namespace main_routine

namespace paginator {
inline constexpr CallSite open_input{segment::paginator, 0x0011};
inline constexpr CallSite open_work_file{segment::paginator, 0x0015};
inline constexpr CallSite end_of_input{segment::paginator, 0x0016};
inline constexpr CallSite read_line{segment::paginator, 0x0020};
inline constexpr CallSite page_form_feed{segment::paginator, 0x0026};
/// A line's write, and the writes of the runs of plain lines lent in its place.
inline constexpr CallSite write_line{segment::paginator, 0x002A};
inline constexpr CallSite closing_form_feed{segment::paginator, 0x002C};
inline constexpr CallSite close_input{segment::paginator, 0x002D};
inline constexpr CallSite close_work_file{segment::paginator, 0x002E};
}  // namespace paginator

/// The probe serves the input check and the target replacement: one address for each of its
/// calls on both.
namespace presence_probe {
inline constexpr CallSite open{segment::presence_probe, 0x0014};
inline constexpr CallSite length{segment::presence_probe, 0x0017};
inline constexpr CallSite close_empty{segment::presence_probe, 0x001A};
inline constexpr CallSite delete_created{segment::presence_probe, 0x001B};
inline constexpr CallSite close_present{segment::presence_probe, 0x001F};
inline constexpr CallSite same_file{segment::presence_probe, 0x002A};
inline constexpr CallSite replace{segment::presence_probe, 0x002F};
inline constexpr CallSite other_drive{segment::presence_probe, 0x0033};
inline constexpr CallSite across_disks{segment::presence_probe, 0x0034};
inline constexpr CallSite rename{segment::presence_probe, 0x0036};
}  // namespace presence_probe

namespace attention_tone {
inline constexpr CallSite low_tone{segment::attention_tone, 0x000F};
inline constexpr CallSite high_tone{segment::attention_tone, 0x0010};
}  // namespace attention_tone

/// The run-time's own calls: the files and the printer ports closed at the end.
namespace end_program {
inline constexpr CallSite close_files{segment::end_program, 0x002F};
}  // namespace end_program

namespace runtime {
inline constexpr CallSite close_first_printer{segment::runtime, 0x0086};
inline constexpr CallSite close_other_printer{segment::runtime, 0x008A};
}  // namespace runtime

}  // namespace zentu::sites
