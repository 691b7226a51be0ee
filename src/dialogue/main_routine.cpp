// The main routine: the printer road, the dialogue screens and the conversion, in order, with its
// steps: the command word, the display probe and the attention tone.
#include "dialogue/main_routine.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

#include "console/keyboard.hpp"
#include "dialogue/module_variables.hpp"
#include "dialogue/paginator.hpp"
#include "dialogue/presence_probe.hpp"
#include "errors/program_sites.hpp"
#include "textfile/text_bytes.hpp"

namespace zentu::dialogue {
namespace {
using console::LineEnd;

// The screen texts, exactly as the user sees them.
constexpr std::string_view banner =
    "       -=-=-=-=  ZENTU 1.1: Adds form feeds every 59 lines =-=-=-=-";
constexpr std::string_view input_prompt = " Enter name of input file (<Enter> quits): ";
// The refusal line, after a name that leads to no text, is in main_routine.hpp: the batch road
// refuses with it too.
constexpr std::string_view new_name_prompt =
    "Enter NEW file name (the one which will have form feeds): ";
constexpr std::string_view menu_line = " [S]tart     [P]ack lines and start    [Q]uit/abort";
constexpr std::string_view packing_notice = "Packing and adding form feeds...";
constexpr std::string_view progress_start = "Converting ";
constexpr std::string_view progress_end = " to include form feeds              ";
constexpr std::string_view completion = "            Completed!                        ";
constexpr std::string_view goodbye = "Goodbye from ZENTU...";
constexpr std::string_view goodbye_rest =
    "                                                        ";

constexpr int refusal_pause_seconds = 3;

// Counts the leading space but not the closing CR, so the longest tail that command_tail builds
// has 127 bytes.
constexpr std::size_t tail_capacity = 126;

// Each step gives one low and one high request: step 10 asks for 700 and 9000 Hz, step 30 for 2100
// and 27000 Hz.
constexpr float tone_duration_ticks = 0.4f;
constexpr int low_factor_hz = 70;
constexpr int high_factor_hz = 900;

// These checks pin the text lengths: an edit that adds or drops a character stops the build until
// the number here is changed too.
static_assert(banner.size() == 67 && input_prompt.size() == 43 && refusal_line.size() == 55);
static_assert(new_name_prompt.size() == 58 && menu_line.size() == 51);
static_assert(packing_notice.size() == 32 && progress_end.size() == 36);
static_assert(completion.size() == 46 && goodbye.size() == 21 && goodbye_rest.size() == 56);

/// The display probe: sets the display kind from the video port byte, once per run.
void probe_display(ModuleVariables& vars, std::uint8_t video_port_byte) {
    // The kind decides whether converse selects the input colours: 0xB4 gives "M", which leaves
    // them alone, and any other byte gives "C".
    vars.display_kind = video_port_byte == monochrome_port_byte ? "M" : "C";
}

/// The attention tone, before each input screen and refusal: ten requests of 0.4 clock ticks, for
/// the steps 10, 15, 20, 25 and 30 first the step times 70 Hz, then the step times 900 Hz.
/// Returns when the tenth is queued.
void attention_tone(console::ToneRequests& tone) {
    for (int step = 10; step <= 30; step += 5) {
        tone.sound(step * low_factor_hz, tone_duration_ticks, sites::attention_tone::low_tone);
        tone.sound(step * high_factor_hz, tone_duration_ticks, sites::attention_tone::high_tone);
    }
}

// Holds the state of one run. The services are borrowed and must outlive the object; the variables
// belong to it and carry names, flags and counts from one step to the next.
class Dialogue {
public:
    explicit Dialogue(DialogueServices& services) : s_(services) {}

    // Takes one of two roads and ends both with the goodbye. The probe comes first because
    // converse reads the display kind.
    void run() {
        probe_display(vars_, s_.video_port_byte);
        vars_.command_word = command_word(s_.command_tail);
        // The word is already trimmed and upper-cased, so "ff" takes the printer road too. The
        // whole word must match: "FF X" opens the dialogue.
        if (vars_.command_word == "FF") {
            attention_tone(s_.tone);
            s_.printer.line_output(form_feed_line, sites::main_routine::printer_form_feed);
        } else {
            converse();
        }
        say_goodbye();
    }

private:
    /// The input screen, repeated after a refused name; then the new name, the menu and the
    /// conversion. Returns when the user quits or the conversion is done.
    void converse() {
        // One pass per name asked for. It ends by the return for a quit or by the break for a
        // usable name, and a refusal starts the screen afresh.
        for (;;) {
            if (vars_.display_kind == "C")
                s_.screen.select_colour(14, 1, std::nullopt, sites::main_routine::input_colour);
            s_.screen.clear_screen(sites::main_routine::input_clear);
            s_.screen.write_text("", LineEnd::with, sites::main_routine::input_blank_line);
            s_.screen.write_text(banner, LineEnd::with, sites::main_routine::input_banner);
            attention_tone(s_.tone);
            s_.screen.place_cursor(5, 3, sites::main_routine::input_prompt_cursor);
            vars_.input_name =
                s_.keyboard.line_input(input_prompt, sites::main_routine::input_name);
            // The probe and the paginator read the current name, so it is set before either runs.
            // The input name keeps what was typed when the current name changes later.
            vars_.current_name = vars_.input_name;
            // The whole entry is compared, so "QUIT" is no quit and goes to the probe as a file
            // name.
            if (vars_.current_name == "Q" || vars_.current_name == "q" ||
                vars_.current_name.empty()) {
                return;
            }
            probe_presence(vars_, s_.files);
            // The probe sets the flag anew on each pass. An existing but empty file also leaves it
            // 0 and is refused.
            if (vars_.presence_flag != 0) break;
            attention_tone(s_.tone);
            s_.screen.place_cursor(9, 4, sites::main_routine::refusal_cursor);
            s_.screen.write_text(refusal_line, LineEnd::with, sites::main_routine::refusal_line);
            // Without this pause the next pass would clear the refusal from the screen at once.
            s_.keyboard.timed_pause(refusal_pause_seconds);
        }

        s_.screen.place_cursor(9, 4, sites::main_routine::new_name_cursor);
        // Stored as typed and first used after the conversion, when it becomes the current name.
        vars_.new_name = s_.keyboard.line_input(new_name_prompt, sites::main_routine::new_name);
        s_.screen.place_cursor(11, 4, sites::main_routine::menu_cursor);
        s_.screen.write_text(menu_line, LineEnd::with, sites::main_routine::menu_line);
        // Polls until Q, P or S arrives, in either case of letter; any other result goes round
        // again.
        for (;;) {
            vars_.menu_choice.clear();
            vars_.menu_choice = textfile::ascii_upper(s_.keyboard.key_poll());
            // Leaves before convert, so no work file has been opened yet.
            if (vars_.menu_choice == "Q") return;
            if (vars_.menu_choice == "P") {
                // This is the one place that turns packing on; S leaves the initial 0.
                vars_.pack_mode = 1;
                break;
            }
            if (vars_.menu_choice == "S") break;
        }
        convert();
    }

    // Converts the current name into the work file, then gives that file the new name. Expects the
    // input to have passed the probe and the menu choice to be P or S.
    void convert() {
        s_.screen.place_cursor(11, 4, sites::main_routine::notice_cursor);
        if (vars_.menu_choice == "P") {
            s_.screen.write_text(packing_notice, LineEnd::with,
                                 sites::main_routine::packing_notice);
        }
        vars_.page_line_count = 0;
        s_.screen.place_cursor(13, 4, sites::main_routine::progress_cursor);
        s_.screen.write_text(progress_start, LineEnd::without, sites::main_routine::progress_start);
        s_.screen.write_text(vars_.current_name, LineEnd::without,
                             sites::main_routine::progress_name);
        s_.screen.write_text(progress_end, LineEnd::with, sites::main_routine::progress_end);
        // Both channels are closed when this returns, so the work file is complete before it is
        // renamed.
        paginate(vars_, s_.files, console::Keyboard::end_if_signalled);
        s_.screen.place_cursor(15, 4, sites::main_routine::completion_cursor);
        s_.screen.write_text(completion, LineEnd::with, sites::main_routine::completion);
        // Must stand between the two calls: paginate reads the current name as its input, while
        // replace_target takes it as the target.
        vars_.current_name = vars_.new_name;
        replace_target(vars_, s_.files);
    }

    void say_goodbye() {
        s_.screen.place_cursor(23, 4, sites::main_routine::goodbye_cursor);
        s_.screen.write_text(goodbye, LineEnd::without, sites::main_routine::goodbye);
        // Set between the two writes, so that the words keep the colours in force and the 56
        // spaces after them come out in the new ones.
        s_.screen.select_colour(7, 0, std::nullopt, sites::main_routine::goodbye_colour);
        s_.screen.write_text(goodbye_rest, LineEnd::with, sites::main_routine::goodbye_rest);
        s_.screen.reset_screen_mode(0, sites::main_routine::screen_mode_reset);
    }

    DialogueServices& s_;
    ModuleVariables vars_;
};

}  // namespace

// The variables last for this call, so another call would start from fresh ones.
void main_routine(DialogueServices& services) {
    Dialogue(services).run();
}

// The arguments "ff" and "x" give " ff x" and CR; no arguments give a single space and CR.
std::string command_tail(int argc, const char* const* argv) {
    std::string tail(1, ' ');
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail.push_back(' ');
        tail.append(std::string_view(argv[i]));
    }
    // Cut before the CR is added, so that even an overlong tail keeps its terminator.
    if (tail.size() > tail_capacity) tail.resize(tail_capacity);
    tail.push_back('\r');
    return tail;
}

// The tail " ff " with CR gives "FF". Spaces inside stay, so " ff x" gives "FF X".
std::string command_word(std::string_view tail) {
    std::size_t at = 0;
    while (at < tail.size() && tail[at] == ' ') ++at;
    std::string word;
    // The end of the view stops the copy as well, so a tail without a terminator is accepted.
    for (; at < tail.size() && tail[at] != '\r' && tail[at] != '\0'; ++at) {
        word += textfile::ascii_upper(tail[at]);
    }
    const auto first = word.find_first_not_of(' ');
    // A tail of nothing but spaces gives an empty word; without this return, substr would be
    // called with a position past the end and throw.
    if (first == std::string::npos) return {};
    const auto last = word.find_last_not_of(' ');
    return word.substr(first, last - first + 1);
}

}  // namespace zentu::dialogue
