#pragma once
/// The program's run once the start-up has set it up: the main routine on the runtime's services,
/// guarded by the fatal report and followed by the orderly end; for the program and its test
/// builds.

#include "dialogue/main_routine.hpp"
#include "failure/runtime.hpp"

namespace zentu {

/// Runs the dialogue (or the printer road) with the command tail of `argc` and `argv`; returns
/// the exit code.
inline int run_dialogue(failure::Runtime& runtime, int argc, char** argv) {
    dialogue::DialogueServices services{runtime.screen(),
                                        runtime.keyboard(),
                                        runtime.files(),
                                        runtime.printer_output(),
                                        runtime.tone(),
                                        runtime.video_port_byte(),
                                        dialogue::command_tail(argc, argv)};
    return failure::run_program(runtime,
                                [&](failure::Runtime&) { dialogue::main_routine(services); });
}

}  // namespace zentu
