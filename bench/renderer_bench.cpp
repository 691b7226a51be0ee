// Renderer costs: a full 80 x 25 repaint, one character, a typed key's echo, and a scroll with a
// new line.
#include <benchmark/benchmark.h>

#include <string>

#include "host/screen/renderer.hpp"

namespace zentu::host {
namespace {

// Shown is false, so in the benchmarks that pass this view the cells account for the output rather
// than a moving cursor.
constexpr CursorView hidden_cursor{24, 1, false, CursorShape::start};
constexpr TerminalSize full_size{25, 80};

/// A dialogue-like screen: yellow on blue with text on some rows.
VideoMemory dialogue_screen() {
    VideoMemory memory;
    // 0x1E is foreground 14 in the low four bits and background 1 in bits 4 to 6.
    memory.blank_rows(1, 25, 0x1E);
    const std::string_view line = "Converting C:\\DOCS\\REPORT.TXT for the line printer ...";
    // The 54 characters go to columns 4 to 57 of the odd rows 1 to 23; the even rows and row 25
    // stay blank.
    for (int r = 1; r <= 24; r += 2)
        for (std::size_t i = 0; i < line.size(); ++i)
            memory.put(r, 4 + static_cast<int>(i), static_cast<std::uint8_t>(line[i]), 0x1E);
    return memory;
}

void full_redraw(benchmark::State& state, ColourMode mode) {
    VideoMemory memory = dialogue_screen();
    Renderer renderer(mode);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Nothing changes the memory inside this loop, so the invalidation is what makes each pass
        // a full repaint.
        renderer.invalidate();
        const std::string out = renderer.render(memory, hidden_cursor, full_size);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
// The mode is passed as an extra argument, so each colour mode is reported as its own benchmark.
BENCHMARK_CAPTURE(full_redraw, ansi16, ColourMode::ansi16);
BENCHMARK_CAPTURE(full_redraw, truecolor, ColourMode::truecolor);

void one_character(benchmark::State& state) {
    VideoMemory memory = dialogue_screen();
    Renderer renderer(ColourMode::ansi16);
    // The first paint happens before the timing starts, so that the loop measures changes only.
    renderer.render(memory, hidden_cursor, full_size);
    std::size_t bytes = 0;
    std::uint8_t byte = 'a';
    for (auto _ : state) {
        // Alternate between two places and two colours: every call positions and changes pen.
        const bool even = byte % 2 == 0;
        // 'a' is 97, so odd letters go to row 3 and even ones to row 12. The wrap from 'z' (122)
        // to 'a' keeps the alternation, and a place never gets the letter it already holds.
        memory.put(even ? 12 : 3, 40, byte, even ? 0x4F : 0x1E);
        byte = byte == 'z' ? 'a' : static_cast<std::uint8_t>(byte + 1);
        const std::string out = renderer.render(memory, hidden_cursor, full_size);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(one_character);

void echoed_key(benchmark::State& state) {
    VideoMemory memory = dialogue_screen();
    Renderer renderer(ColourMode::ansi16);
    // Columns 46 to 79 take 34 keys a pass. Stopping at 79 leaves the cursor at 80 at most, still
    // on the screen.
    constexpr int first_column = 46;
    constexpr int last_column = 79;
    CursorView cursor{5, first_column, true, CursorShape::underline};
    renderer.render(memory, cursor, full_size);
    std::size_t key_bytes = 0;
    std::size_t keys = 0;
    std::uint8_t byte = 'a';
    for (auto _ : state) {
        // Typing along the row at the prompt; at its end the cursor goes back (not counted) and
        // the next letter types over the same cells.
        memory.put(cursor.row, cursor.column, byte, 0x1E);
        ++cursor.column;
        const std::string out = renderer.render(memory, cursor, full_size);
        // Summed over all keys, unlike the other benchmarks, which report the size of their last
        // output.
        key_bytes += out.size();
        ++keys;
        benchmark::DoNotOptimize(out.data());
        if (cursor.column > last_column) {
            cursor.column = first_column;
            // A new letter for each pass, since the same one would leave the cells unchanged and
            // only the cursor moving.
            byte = byte == 'z' ? 'a' : static_cast<std::uint8_t>(byte + 1);
            // Drawn here so that the next key's output holds no jump back to column 46. Its bytes
            // stay out of the sum, but its time is measured, once in 34 keys.
            benchmark::DoNotOptimize(renderer.render(memory, cursor, full_size).data());
        }
    }
    state.counters["bytes_per_key"] = static_cast<double>(key_bytes) / static_cast<double>(keys);
}
BENCHMARK(echoed_key);

void scroll_and_line(benchmark::State& state) {
    VideoMemory memory = dialogue_screen();
    Renderer renderer(ColourMode::ansi16);
    renderer.render(memory, hidden_cursor, full_size);
    const std::string_view line = "A line of text that scrolled into the window";
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The scroll and the 44 characters written to row 24 reach the renderer together, in one
        // render call.
        memory.scroll_text_window_up(0x1E);
        for (std::size_t i = 0; i < line.size(); ++i)
            memory.put(24, 1 + static_cast<int>(i), static_cast<std::uint8_t>(line[i]), 0x1E);
        const std::string out = renderer.render(memory, hidden_cursor, full_size);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(scroll_and_line);

}  // namespace
}  // namespace zentu::host
