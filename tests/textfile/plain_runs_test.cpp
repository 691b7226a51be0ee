// The scan for runs of plain lines against a line-by-line reading of the same rules, on both the
// widest vectors the machine has and the sixteen-byte ones.
#include "textfile/text_bytes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "plain_run_oracle.hpp"

namespace zentu::textfile {
namespace {

/// Both roads on a buffer of exactly `size` bytes, so that a read past its end is a fault the
/// sanitizer build reports.
struct BothRuns {
    // The result of plain_run; narrow holds that of plain_run_narrow. Both must always be equal,
    // so a difference points at one vector width.
    PlainRunSize wide;
    PlainRunSize narrow;
};
BothRuns both_runs(const std::string& text, std::size_t first, std::size_t size,
                   std::size_t max_lines, std::size_t refused_length) {
    // The copy is what makes an overrun visible: in text itself, the bytes after size are still
    // valid memory. Offsets do not change, because the copy starts at the beginning of text and
    // not at first. size must not exceed text.size().
    const std::vector<char> exact(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
    return {plain_run(exact.data(), first, size, max_lines, refused_length),
            plain_run_narrow(exact.data(), first, size, max_lines, refused_length)};
}

/// Random lines from a small alphabet: 'a' and spaces, with CR, LF, NUL, form feed and Ctrl-Z
/// about one byte in `rare_in` (none when 0) and lines without CR LF as often, lengths up
/// to 200 (a little past `refused_length` when that is less) and around the 64-byte blocks, and
/// some near `refused_length`.
std::string random_lines(std::mt19937& random, std::size_t bytes, std::size_t rare_in,
                         std::size_t refused_length) {
    // Both ends are included, and low must not be above high.
    const auto between = [&](std::size_t low, std::size_t high) {
        return std::uniform_int_distribution<std::size_t>(low, high)(random);
    };
    // The argument is in thousandths: chance(250) holds for 0 to 249 out of 0 to 999, a quarter of
    // the time.
    const auto chance = [&](std::size_t per_mille) { return between(0, 999) < per_mille; };
    std::string text;
    while (text.size() < bytes) {
        // One line in a hundred begins with a form feed, half of them with nothing after it. The
        // first kind must end a run and the second must not.
        if (chance(10)) {
            text += chance(500) ? "\f\r\n" : "\fa\r\n";
            continue;
        }
        std::size_t length =
            between(0, std::min<std::size_t>(chance(500) ? 80 : 200, refused_length + 2));
        if (chance(200)) length = between(0, 3);
        // Gives 61 to 66 or 125 to 130, so the line's end, its CR LF or the next line's first byte
        // falls on either side of a 64-byte block edge.
        if (chance(150)) length = 64 * between(1, 2) - 3 + between(0, 5);
        // Lines near refused_length take about a third of the bytes.
        if (refused_length > 200 && between(1, refused_length) <= 30) {
            length = refused_length - 2 + between(0, 3);
        }
        for (std::size_t i = 0; i < length; ++i) {
            // The test for 0 must come first, since between(1, 0) would be an empty range.
            if (rare_in != 0 && between(1, rare_in) == 1) {
                static constexpr char rare[] = {'\r', '\n', '\0', '\f', '\x1a'};
                text += rare[between(0, 4)];
            } else {
                text += chance(250) ? ' ' : 'a';
            }
        }
        // Odd ends are drawn per line, not per byte: with rare_in 2000 about one line in twenty
        // gets one, with 200 half of them, and with 20 every line that comes this far.
        if (rare_in == 0 || between(1, rare_in) > 100) {
            text += "\r\n";
        } else {
            static constexpr const char* odd_ends[] = {"\r", "\n", "\n\r", ""};
            text += odd_ends[between(0, 3)];
        }
    }
    return text;
}

TEST(PlainRun, AgreesWithLineByLineOnRandomBuffers) {
    // The fixed seed repeats the same buffers on every run with the same standard library, so a
    // buffer number in a failure message can be found again.
    std::mt19937 random(20240611);
    const auto between = [&](std::size_t low, std::size_t high) {
        return std::uniform_int_distribution<std::size_t>(low, high)(random);
    };
    const std::size_t refused_lengths[] = {1, 2, 63, 64, 65, 151, 4000, 32767};
    const std::size_t rare_ins[] = {0, 20'000, 2000, 200, 20};
    std::size_t full_runs = 0;
    for (int buffer = 0; buffer < 400; ++buffer) {
        const std::size_t refused_length = refused_lengths[between(0, 7)];
        const std::size_t rare_in = rare_ins[between(0, 4)];
        // Every 25th buffer is large enough for two lines of about 32767 bytes; the smaller ones
        // would seldom hold a whole one.
        const std::size_t bytes = buffer % 25 == 0 ? 70'000 : between(1, 30'000);
        const std::string text = random_lines(random, bytes, rare_in, refused_length);
        // Runs begin at offset 0 or just after an LF, a lone LF included. A start in the middle of
        // a line is not tried.
        std::vector<std::size_t> line_starts = {0};
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            if (text[i] == '\n') line_starts.push_back(i + 1);
        }
        for (int call = 0; call < 12; ++call) {
            const std::size_t first = line_starts[between(0, line_starts.size() - 1)];
            // Every other call cuts the buffer at a random place, which may split a CR LF or leave
            // nothing at all.
            const std::size_t size = call % 2 == 0 ? text.size() : between(first, text.size());
            const std::size_t max_lines = between(1, 70);
            const PlainRunSize expected =
                line_by_line(text.data(), first, size, max_lines, refused_length);
            const BothRuns found = both_runs(text, first, size, max_lines, refused_length);
            const auto where = testing::Message()
                               << "buffer " << buffer << ", first " << first << ", size " << size
                               << ", max_lines " << max_lines << ", refused " << refused_length;
            ASSERT_EQ(found.wide.lines, expected.lines) << where;
            ASSERT_EQ(found.wide.bytes, expected.bytes) << where;
            ASSERT_EQ(found.narrow.lines, expected.lines) << where;
            ASSERT_EQ(found.narrow.bytes, expected.bytes) << where;
            // Counts the calls that max_lines ended, rather than a line that is not plain or the
            // end of the buffer.
            if (expected.lines == max_lines) ++full_runs;
        }
    }
    // The comparison means something only if many runs went as far as max_lines.
    EXPECT_GT(full_runs, 250u);
}

TEST(NextLineStop, FindsTheFirstCrLfNulOrCtrlZFromAnyOffset) {
    std::mt19937 random(20261221);
    const auto between = [&](std::size_t low, std::size_t high) {
        return std::uniform_int_distribution<std::size_t>(low, high)(random);
    };
    // Form feeds and bytes from 128 up are plain here; long stretches without a stop cross many
    // 64-byte blocks.
    static constexpr char odd[] = {13, 10, 0, 26, 12, 27, 32, '\x80', '\xff'};
    for (int buffer = 0; buffer < 300; ++buffer) {
        // At 1 every byte comes from odd; near 400 most of the text is plain.
        const std::size_t one_in = between(1, 400);
        std::string text(between(0, 1000), 'a');
        for (char& byte : text) {
            if (between(1, one_in) == 1) byte = odd[between(0, 8)];
        }
        for (int call = 0; call < 8; ++call) {
            const std::size_t size = between(0, text.size());
            const std::size_t from = between(0, size);
            // With no stop in range the answer is size itself, also when from equals size. The
            // text may hold stops beyond size, and those must not be found.
            std::size_t expected = from;
            while (expected < size && text[expected] != 13 && text[expected] != 10 &&
                   text[expected] != 0 && text[expected] != 26) {
                ++expected;
            }
            ASSERT_EQ(next_line_stop(text.data(), from, size), expected)
                << "buffer " << buffer << ", from " << from << ", size " << size;
        }
    }
}

TEST(PlainRun, StopsBeforeTheFirstLineThatIsNotPlain) {
    using namespace std::string_literals;
    constexpr std::size_t whole = ~std::size_t{0};
    const std::string plain = "abcd\r\n";
    std::string forty_lines;
    for (int i = 0; i < 40; ++i) forty_lines += plain;
    // With CR LF this is 63 bytes, so the next line's form feed is the last byte of the first
    // 64-byte block and the byte that decides whether it stands alone lies in the next block.
    // line_of_125 does the same at byte 127.
    const std::string line_of_61 = std::string(61, 'a') + "\r\n";
    const std::string line_of_125 = std::string(125, 'a') + "\r\n";
    struct Row {
        const char* what;
        std::string text;
        std::size_t first;
        std::size_t size;  // whole: the text's
        std::size_t max_lines;
        std::size_t refused_length;
        std::size_t lines;
        std::size_t bytes;
    };
    // bytes counts from first, with line ends included: 17 lines of 6 bytes give 102 whether the
    // run begins at 0 or at 12. A line is refused at refused_length and taken one below it: 150
    // letters with limit 151 give 6 + 152 + 6 = 164 bytes, and 151 letters stop the run after the
    // first 6.
    const std::vector<Row> rows = {
        {"a form feed alone", "ab\r\n\f\r\ncd\r\n", 0, whole, 59, 32767, 1, 4},
        {"a form feed and text", "ab\r\n\fx\r\ncd\r\n", 0, whole, 59, 32767, 3, 12},
        {"a form feed and text at byte 63", line_of_61 + "\fx\r\n" + plain, 0, whole, 59, 32767, 3,
         73},
        {"a form feed alone at byte 63", line_of_61 + "\f\r\n" + plain, 0, whole, 59, 32767, 1, 63},
        {"a form feed and text at byte 127", line_of_125 + "\fx\r\n" + plain, 0, whole, 59, 32767,
         3, 137},
        {"a form feed alone at byte 127", line_of_125 + "\f\r\n" + plain, 0, whole, 59, 32767, 1,
         127},
        {"a form feed alone where the run begins", plain + "\f\r\n" + plain, 6, whole, 59, 32767, 0,
         0},
        {"a CR at the last byte", "ab\r\ncd\r", 0, whole, 59, 32767, 1, 4},
        {"CR LF split by the end", "ab\r\ncd\r\n", 0, 7, 59, 32767, 1, 4},
        {"a last line without CR LF", "ab\r\ncd", 0, whole, 59, 32767, 1, 4},
        {"a lone CR", "ab\r\ncd\ref\r\ngh\r\n", 0, whole, 59, 32767, 1, 4},
        {"a CR before CR LF", "ab\r\ncd\r\r\n", 0, whole, 59, 32767, 1, 4},
        {"a lone LF", "ab\r\ncd\nef\r\n", 0, whole, 59, 32767, 1, 4},
        {"an LF where the run begins", "ab\r\n\ncd\r\n" + forty_lines, 4, whole, 59, 32767, 0, 0},
        {"an LF at offset 0", "\nab\r\n" + forty_lines, 0, whole, 59, 32767, 0, 0},
        {"an LF at offset 0, short", "\nab\r\n", 0, whole, 59, 32767, 0, 0},
        {"LF CR", "ab\r\ncd\n\ref\r\n", 0, whole, 59, 32767, 1, 4},
        {"a NUL", "ab\r\nc\0d\r\n"s, 0, whole, 59, 32767, 1, 4},
        {"a Ctrl-Z",
         "ab\r\nc\x1a"
         "d\r\n",
         0, whole, 59, 32767, 1, 4},
        {"empty lines only when 1 is refused", "\r\n\r\na\r\n", 0, whole, 59, 1, 2, 4},
        {"nothing when 0 is refused", "\r\n", 0, whole, 59, 0, 0, 0},
        {"a line of 150 when 151 is refused", plain + std::string(150, 'a') + "\r\n" + plain, 0,
         whole, 59, 151, 3, 164},
        {"a line of 151 when 151 is refused", plain + std::string(151, 'a') + "\r\n" + plain, 0,
         whole, 59, 151, 1, 6},
        {"a line of 32766", plain + std::string(32766, 'a') + "\r\n" + plain, 0, whole, 59, 32767,
         3, 32780},
        {"a line of 32767", plain + std::string(32767, 'a') + "\r\n" + plain, 0, whole, 59, 32767,
         1, 6},
        {"max_lines inside a block", forty_lines, 0, whole, 17, 32767, 17, 102},
        {"max_lines inside a block, run not at 0", forty_lines, 12, whole, 17, 32767, 17, 102},
        {"max_lines at the last line", forty_lines, 0, whole, 40, 32767, 40, 240},
        {"no lines wanted", forty_lines, 0, whole, 0, 32767, 0, 0},
        {"the run begins at the end", forty_lines, 240, whole, 59, 32767, 0, 0},
    };
    for (const Row& row : rows) {
        const std::size_t size = row.size == whole ? row.text.size() : row.size;
        const BothRuns found =
            both_runs(row.text, row.first, size, row.max_lines, row.refused_length);
        EXPECT_EQ(found.wide.lines, row.lines) << row.what;
        EXPECT_EQ(found.wide.bytes, row.bytes) << row.what;
        EXPECT_EQ(found.narrow.lines, row.lines) << row.what;
        EXPECT_EQ(found.narrow.bytes, row.bytes) << row.what;
    }
}

}  // namespace
}  // namespace zentu::textfile
