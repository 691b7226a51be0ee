// The program as a test build that dies by SIGKILL at its Nth call of the DOS file services when
// ZENTU_CRASH_AT_CALL=N is set, so that a test can look at what a crash leaves on disk at every
// call of a conversion. Without the variable it runs exactly like the program.

#include <csignal>
#include <cstdlib>
#include <memory>

#include "failure/runtime.hpp"
#include "run_dialogue.hpp"
#include "support/failing_dos_files.hpp"

namespace {

std::unique_ptr<zentu::host::DosFiles> crashing_layer(zentu::host::DosFiles& files) {
    auto layer = std::make_unique<zentu::fakes::FailingDosFiles>(files);
    const char* at = std::getenv("ZENTU_CRASH_AT_CALL");
    const long crash_at = at != nullptr ? std::strtol(at, nullptr, 10) : 0;
    layer->on_call = [crash_at, calls = 0L](zentu::fakes::DosCall) mutable {
        if (++calls == crash_at) std::raise(SIGKILL);
    };
    return layer;
}

}  // namespace

int main(int argc, char** argv) {
    auto runtime = zentu::failure::start_up(zentu::failure::host_dos_version, crashing_layer);
    return zentu::run_dialogue(*runtime, argc, argv);
}
