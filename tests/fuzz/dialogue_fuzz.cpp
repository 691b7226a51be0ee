// The whole dialogue on arbitrary redirected standard input, in process: the main routine runs
// on in-memory twins of the screen, the keyboard, the clock, the speaker and the printers, and on
// the real text files in a temporary directory that it cannot leave; its end is caught and the
// orderly end runs through the program's own guarded run.
//
// Input: one control byte (bit 0: a doc.tmp is there; bit 1: OUT.TXT is there, read-only with
// bit 2; bit 3: standard output is the screen; bit 4: a monochrome display; bit 5: started as
// "zentu FF"), then the bytes of standard input.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "console/keyboard.hpp"
#include "console/note_player.hpp"
#include "console/printer_output.hpp"
#include "console/screen.hpp"
#include "console/tone_generator.hpp"
#include "console/tone_harness.hpp"
#include "dialogue/main_routine.hpp"
#include "failure/end_program.hpp"
#include "failure/runtime.hpp"
#include "host/dos/posix_dos_files.hpp"
#include "jailed_dos_files.hpp"
#include "run_dialogue.hpp"
#include "support/fake_display.hpp"
#include "support/fake_printer.hpp"
#include "support/memory_output_stream.hpp"
#include "support/scripted_bytes.hpp"
#include "support/temp_directory.hpp"
#include "textfile/dos_text_files.hpp"
#include "textfile/printer_device.hpp"

namespace {

using namespace zentu;

/// The files the dialogue finds: a text with long lines, spaces and a form feed, an empty file,
/// a directory with a file in it.
void lay_out(const fakes::TempDirectory& dir, std::uint8_t control) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path(), ignored)) {
        ::chmod(entry.path().c_str(), 0755);
        std::filesystem::remove_all(entry.path(), ignored);
    }
    std::string text = "first line\r\n  indented  line  \r\n\f\r\nafter the form feed\r\n";
    for (int line = 0; line < 70; ++line) text += "line " + std::to_string(line) + "\r\n";
    text += std::string(300, 'x') + "\r\nlast line without an end";
    dir.write("IN.TXT", text);
    dir.write("EMPTY.TXT", "");
    std::filesystem::create_directory(dir / "SUB", ignored);
    dir.write("SUB/X.TXT", "x\r\n");
    if ((control & 1) != 0) dir.write("doc.tmp", "left over\r\n");
    if ((control & 2) != 0) dir.write("OUT.TXT", "old\r\n");
    if ((control & 6) == 6) dir.make_read_only("OUT.TXT");
}

/// The program on in-memory twins, run as the start-up runs it, with the orderly end.
struct Program final : failure::Runtime {
    Program(const fakes::TempDirectory& dir, std::uint8_t control, std::string input)
        : control_(control),
          input_bytes(std::move(input)),
          host_files(dir.path().string(), {&printers[0]}),
          jailed(host_files, dir.path().string()),
          text_files(jailed, textfile::default_string_memory_bytes,
                     textfile::DevicePorts{
                         {&printer_devices[0], &printer_devices[1], &printer_devices[2]}}),
          screen_(display, printers[0], start(control)),
          keyboard_(screen_, tone_.clock, nullptr, &input_bytes) {
        screen_.set_silence_wait([this] { tone_.tone.wait_for_silence(); });
    }

    console::ScreenStart start(std::uint8_t control) {
        console::ScreenStart at;
        at.cursor = host::TerminalPosition{25, 1};
        if ((control & 8) == 0) at.redirected_output = &output;
        return at;
    }

    console::Screen& screen() override { return screen_; }
    console::Keyboard& keyboard() override { return keyboard_; }
    textfile::TextFiles& files() override { return text_files; }
    console::PrinterOutput& printer_output() override { return printer_output_; }
    console::ToneRequests& tone() override { return tone_.tone; }
    std::uint8_t video_port_byte() const override { return (control_ & 16) != 0 ? 0xB4 : 0xD4; }
    failure::StartUpVerdict verdict() const override { return failure::StartUpVerdict::run; }
    std::optional<ErrorCode> start_up_failure() const override { return std::nullopt; }
    void end(failure::EndVariant variant, ErrorCode error) override {
        ErrorCode current_error = error;
        failure::EndServices services{screen_,
                                      keyboard_,
                                      text_files,
                                      tone_.clock,
                                      nullptr,
                                      false,
                                      false,
                                      [this] { printer_output_.close(); },
                                      [this] { tone_.tone.stop(); }};
        failure::end_program(services, variant, current_error);
    }

    int run() {
        char program[] = "zentu";
        char ff[] = "FF";
        char* arguments[] = {program, ff, nullptr};
        return run_dialogue(*this, (control_ & 32) != 0 ? 2 : 1, arguments);
    }

    std::uint8_t control_;
    fakes::ScriptedBytes input_bytes;
    fakes::FakeDisplay display;
    fakes::MemoryOutputStream output;
    std::array<fakes::FakePrinter, 3> printers;
    std::array<textfile::PrinterDevice, 3> printer_devices{textfile::PrinterDevice{printers[0]},
                                                           textfile::PrinterDevice{printers[1]},
                                                           textfile::PrinterDevice{printers[2]}};
    tests::ToneHarness tone_;
    host::PosixDosFiles host_files;
    fuzz::JailedDosFiles jailed;
    textfile::DosTextFiles text_files;
    console::Screen screen_;
    console::Keyboard keyboard_;
    console::PrinterOutput printer_output_{printers[0], textfile::printer_error};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const fakes::TempDirectory dir;
    lay_out(dir, data[0]);
    Program program(dir, data[0], std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    const int exit_code = program.run();
    if (exit_code < 0 || exit_code > 255) std::abort();
    return 0;
}
