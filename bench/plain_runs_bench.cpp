// The scan for runs of plain lines and the packing of bytes, alone on a buffer the size of a disk
// channel's: the user-side work of a conversion, apart from the host's copies.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "textfile/channel.hpp"
#include "textfile/text_bytes.hpp"

namespace zentu::textfile {
namespace {

/// A buffer of CR LF lines of `line_bytes` bytes each (CR LF included), words and spaces.
std::string sample_buffer(std::size_t line_bytes) {
    const std::string words = "The quick brown fox jumps over the lazy dog, 0123456789. ";
    std::string line;
    while (line.size() + 2 < line_bytes) line += words[line.size() % words.size()];
    line += "\r\n";
    std::string buffer;
    while (buffer.size() + line.size() <= disk_transfer_bytes) buffer += line;
    return buffer;
}

/// The buffer taken in runs of 59 lines, as a full page takes them.
template <auto Scan>
void scan_runs(benchmark::State& state) {
    const std::string buffer = sample_buffer(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::size_t at = 0;
        for (;;) {
            const PlainRunSize run =
                Scan(buffer.data(), at, buffer.size(), 59, longest_line_bytes + 1);
            if (run.lines == 0) break;
            at += run.bytes;
        }
        benchmark::DoNotOptimize(at);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(buffer.size()));
}

template <auto Pack>
void pack(benchmark::State& state) {
    const std::string buffer = sample_buffer(static_cast<std::size_t>(state.range(0)));
    std::vector<char> out(buffer.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(Pack(buffer.data(), buffer.data() + buffer.size(), out.data()));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(buffer.size()));
}

/// As pack, on lines of words joined without spaces: nothing to leave out.
template <auto Pack>
void pack_spaceless(benchmark::State& state) {
    std::string buffer = sample_buffer(static_cast<std::size_t>(state.range(0)));
    for (char& byte : buffer) byte = byte == ' ' ? '_' : byte;
    std::vector<char> out(buffer.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(Pack(buffer.data(), buffer.data() + buffer.size(), out.data()));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(buffer.size()));
}

BENCHMARK(scan_runs<plain_run>)->Arg(2)->Arg(60)->Arg(2000);
BENCHMARK(scan_runs<plain_run_narrow>)->Arg(2)->Arg(60)->Arg(2000);
BENCHMARK(pack<pack_bytes>)->Arg(2)->Arg(60)->Arg(2000);
BENCHMARK(pack<pack_bytes_shuffled>)->Arg(2)->Arg(60)->Arg(2000);
BENCHMARK(pack<pack_bytes_narrow>)->Arg(2)->Arg(60)->Arg(2000);
BENCHMARK(pack_spaceless<pack_bytes>)->Arg(60);
BENCHMARK(pack_spaceless<pack_bytes_shuffled>)->Arg(60);
BENCHMARK(pack_spaceless<pack_bytes_narrow>)->Arg(60);

}  // namespace
}  // namespace zentu::textfile
