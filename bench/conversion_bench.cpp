// The conversion's hot path: the paginator copying a file through the text files' channels and
// the host's file services, with and without packing. Files live in a fresh temporary folder.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dialogue/module_variables.hpp"
#include "dialogue/paginator.hpp"
#include "host/dos/posix_dos_files.hpp"
#include "textfile/dos_text_files.hpp"

namespace zentu::dialogue {
namespace {

/// A text of `lines` CR LF lines of 64 bytes each, with spaces for the packer to remove.
std::string sample_text(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        std::string line = "The quick brown fox " + std::to_string(i) + " jumps over the dog";
        line.resize(62, '.');
        text += line + "\r\n";
    }
    return text;
}

void convert(benchmark::State& state, std::int16_t pack_mode) {
    std::string folder = (std::filesystem::temp_directory_path() / "zentu-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const auto lines = static_cast<int>(state.range(0));
    std::ofstream(folder + "/in.txt", std::ios::binary) << sample_text(lines);
    host::PosixDosFiles dos_files(folder);
    textfile::DosTextFiles files(dos_files);
    for (auto _ : state) {
        ModuleVariables vars;
        vars.current_name = "in.txt";
        vars.pack_mode = pack_mode;
        paginate(vars, files, [] {});
        state.PauseTiming();
        std::filesystem::remove(folder + "/doc.tmp");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * lines * 64);
    std::filesystem::remove_all(folder);
}

void copy_with_form_feeds(benchmark::State& state) {
    convert(state, 0);
}
void pack_and_copy(benchmark::State& state) {
    convert(state, 1);
}

BENCHMARK(copy_with_form_feeds)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(pack_and_copy)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zentu::dialogue
