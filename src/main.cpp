// ZENTU: prepares a text file for a line printer.
//
// Until the dialogue is in place the program draws its screen layout (the banner, the prompt
// rows and the goodbye) so that the screen can be seen in a real terminal, and ends.

#include <string>

#include "failure/runtime.hpp"

namespace {

void draw_layout(zentu::failure::Runtime& runtime) {
    using zentu::console::LineEnd;
    auto& screen = runtime.screen();
    screen.select_colour(14, 1);
    screen.clear_screen();
    screen.write_text("", LineEnd::with);
    screen.write_text("       -=-=-=-=  ZENTU 1.1: Adds form feeds every 59 lines =-=-=-=-",
                      LineEnd::with);
    screen.place_cursor(5, 3);
    screen.write_text(" Enter name of input file (<Enter> quits): ", LineEnd::without);
    screen.place_cursor(23, 4);
    screen.write_text("Goodbye from ZENTU...", LineEnd::without);
    screen.select_colour(7, 0);
    screen.write_text(std::string(56, ' '), LineEnd::with);
    screen.reset_screen_mode(0);
}

}  // namespace

int main() {
    auto runtime = zentu::failure::start_up();
    return zentu::failure::run_program(*runtime, draw_layout);
}
