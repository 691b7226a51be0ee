// ZENTU: prepares a text file for a line printer.

#include "dialogue/command_word.hpp"
#include "dialogue/main_routine.hpp"
#include "failure/runtime.hpp"

int main(int argc, char** argv) {
    auto runtime = zentu::failure::start_up();
    zentu::dialogue::DialogueServices services{
        runtime->screen(),         runtime->keyboard(),
        runtime->files(),          runtime->printer_output(),
        runtime->tone(),           runtime->video_port_byte(),
        zentu::dialogue::command_tail(argc, argv)};
    return zentu::failure::run_program(
        *runtime, [&](zentu::failure::Runtime&) { zentu::dialogue::main_routine(services); });
}
