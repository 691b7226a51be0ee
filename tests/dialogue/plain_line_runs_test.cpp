// The paginator's runs of plain lines against its line-by-line road: for random inputs built from
// the bytes that the reading rules treat apart, both give the same work file, the same page line
// count and the same error.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "dialogue/module_variables.hpp"
#include "dialogue/paginator.hpp"
#include "errors/raise_error.hpp"
#include "host/dos_files_posix.hpp"
#include "support/temp_directory.hpp"
#include "textfile/channel.hpp"
#include "textfile/dos_text_files.hpp"

namespace zentu::dialogue {
namespace {

/// Text files on a temporary directory that either pass runs of plain lines on or refuse every
/// run, so that the paginator reads and writes each line by itself.
class RunSwitch final : public textfile::TextFiles {
public:
    // The list names runs_ and files_ only, but host_ is built between them from its own
    // initialiser, so files_ receives a host that is already complete.
    RunSwitch(bool runs, std::size_t string_memory_bytes)
        : runs_(runs), files_(host_, string_memory_bytes) {}

    // Declared ahead of host_ and files_ because members are built in declaration order: host_
    // reads dir.path(), and files_ works on host_. Destruction runs backwards, so the directory
    // outlives the text files on it.
    fakes::TempDirectory dir;
    // Grows through the reference that each Counting holds, summed over all loans of this object;
    // it stays 0 when runs are refused.
    std::size_t lines_in_runs = 0;

    // This and the other overrides apart from lend_plain_runs go straight to files_ with the
    // caller's site, so the two roads differ in nothing but whether a loan is granted.
    void open_channel(std::string_view name, std::int16_t channel, std::int16_t record_length,
                      std::int16_t open_mode, CallSite site = {}) override {
        files_.open_channel(name, channel, record_length, open_mode, site);
    }
    void open_work_file(std::string_view name, std::int16_t channel, CallSite site = {}) override {
        files_.open_work_file(name, channel, site);
    }
    std::int16_t end_of_file(std::int16_t channel, CallSite site = {}) override {
        return files_.end_of_file(channel, site);
    }
    std::string read_line(std::int16_t channel, CallSite site = {}) override {
        return files_.read_line(channel, site);
    }
    void write_line(std::int16_t channel, std::string_view text, CallSite site = {}) override {
        files_.write_line(channel, text, site);
    }
    void lend_plain_runs(std::int16_t from, std::int16_t to,
                         const std::function<void(textfile::PlainRunLoan&)>& borrow,
                         CallSite site = {}) override {
        // Returning without calling borrow is how a run is refused: paginate gets no loan and has
        // to take the lines through read_line.
        if (!runs_) return;
        files_.lend_plain_runs(
            from, to,
            [&](textfile::PlainRunLoan& loan) {
                // Lives on the stack of this callback, so the loan may be used only until borrow
                // returns.
                Counting counting(loan, lines_in_runs);
                borrow(counting);
            },
            site);
    }
    void close_channels(std::initializer_list<std::int16_t> channels, CallSite site = {}) override {
        files_.close_channels(channels, site);
    }
    void close_all_channels(CallSite site = {}) override { files_.close_all_channels(site); }
    std::int32_t file_length(std::int16_t channel, CallSite site = {}) override {
        return files_.file_length(channel, site);
    }
    std::int16_t lowest_free_channel() override { return files_.lowest_free_channel(); }
    void delete_files(std::string_view name, CallSite site = {}) override {
        files_.delete_files(name, site);
    }
    void rename_file(std::string_view old_name, std::string_view new_name,
                     CallSite site = {}) override {
        files_.rename_file(old_name, new_name, site);
    }
    void replace_file(std::string_view old_name, std::string_view new_name,
                      CallSite site = {}) override {
        files_.replace_file(old_name, new_name, site);
    }
    bool last_open_created() const override { return files_.last_open_created(); }
    bool last_open_device() const override { return files_.last_open_device(); }
    bool on_other_drive(std::string_view old_name, std::string_view new_name,
                        CallSite site = {}) override {
        return files_.on_other_drive(old_name, new_name, site);
    }
    bool same_file(std::string_view name, std::string_view other_name,
                   CallSite site = {}) override {
        return files_.same_file(name, other_name, site);
    }

private:
    /// A loan passed on, counting the lines it lends.
    class Counting final : public textfile::PlainRunLoan {
    public:
        Counting(textfile::PlainRunLoan& inner, std::size_t& lines)
            : inner_(inner), lines_(lines) {}
        // The count comes from the run handed back, not from max_lines, which is only the request:
        // a run of 3 lines for a request of 58 adds 3.
        textfile::PlainRun next_run(std::size_t max_lines) override {
            const textfile::PlainRun run = inner_.next_run(max_lines);
            lines_ += run.lines;
            return run;
        }
        // Writes are not counted: a line counts once, when it is lent.
        void write_run(std::string_view bytes) override { inner_.write_run(bytes); }
        void write_run_through(std::string_view bytes, textfile::ShrinkingCopy copy) override {
            inner_.write_run_through(bytes, copy);
        }
        void write_line(std::string_view text) override { inner_.write_line(text); }

    private:
        textfile::PlainRunLoan& inner_;
        std::size_t& lines_;
    };

    bool runs_;
    host::PosixDosFiles host_{dir.path().string()};
    textfile::DosTextFiles files_;
};

/// What a conversion left: the work file, the page line count and the error that ended it.
struct Outcome {
    std::string work_file;
    std::int16_t page_line_count = 0;
    // Stays none when paginate returns normally; otherwise work_file holds what had been written
    // before the error.
    ErrorCode error = error::none;
    std::size_t lines_in_runs = 0;
};

// Runs one conversion from a clean start: each call makes its own RunSwitch, and with it a new
// temporary directory, because paginate raises an error when doc.tmp already exists. Two calls
// that differ only in `runs` can therefore be compared field by field, leaving aside
// lines_in_runs.
Outcome convert(const std::string& input, std::int16_t pack_mode, bool runs,
                std::size_t string_memory_bytes) {
    RunSwitch files(runs, string_memory_bytes);
    files.dir.write("in.txt", input);
    ModuleVariables vars;
    vars.current_name = "in.txt";
    vars.pack_mode = pack_mode;
    Outcome outcome;
    // An error is part of the result, not a failure of the test: the code goes on to close and
    // read doc.tmp, so the text written before the error is compared too.
    try {
        paginate(vars, files, [] {});
    } catch (const RunTimeError& failure) {
        outcome.error = failure.code();
    }
    // As at the orderly end: whatever is still buffered reaches the work file.
    files.close_all_channels();
    outcome.work_file = files.dir.read("doc.tmp");
    outcome.page_line_count = vars.page_line_count;
    outcome.lines_in_runs = files.lines_in_runs;
    return outcome;
}

/// Random text from a small alphabet: mostly plain lines of 'a' and spaces, with CR, LF, NUL,
/// form feed and Ctrl-Z sprinkled in, line ends of every kind, and line lengths around the
/// channel's buffer and the longest line when `long_lines`.
std::string random_text(std::mt19937& random, std::size_t bytes, bool long_lines) {
    // True for draws below `percent` out of 0 to 99, so chance(3) holds for 0, 1 and 2.
    const auto chance = [&](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random) < percent;
    };
    // Both ends are included, so between(0, 3) can pick any of four array elements.
    const auto between = [&](std::size_t low, std::size_t high) {
        return std::uniform_int_distribution<std::size_t>(low, high)(random);
    };
    // Chosen once per text: about three in ten have no rare bytes inside their lines, which
    // favours long runs; in the others each byte is rare with a chance of 1 to 8 percent.
    const int rare_percent = chance(30) ? 0 : static_cast<int>(between(1, 8));
    std::string text;
    // The size is checked before a line is added, so the text can pass `bytes` by part of the last
    // line and its end.
    while (text.size() < bytes) {
        if (chance(3)) {
            text += "\f\r\n";
            continue;
        }
        // About half of the lines keep a length of 0 to 3, which makes empty and tiny lines
        // common; the rest are redrawn from 0 to 80.
        std::size_t length = between(0, 3);
        if (chance(50)) length = between(0, 80);
        if (long_lines && chance(8)) {
            const std::size_t around[] = {textfile::disk_transfer_bytes,
                                          textfile::longest_line_bytes, 2000, 512};
            const std::size_t centre = around[between(0, 3)];
            // Lands within 4 bytes either side of the centre: 512 gives 508 to 516, so lengths
            // just short of a limit, on it and just past it can all occur.
            length = centre - 4 + between(0, 8);
        }
        for (std::size_t i = 0; i < length; ++i) {
            if (rare_percent > 0 && chance(rare_percent)) {
                // Ctrl-Z ends the text, so it comes less often than the others.
                static constexpr char rare[] = {13, 13, 10, 10, 0, 0, 12, 12, 26};
                text += rare[between(0, 8)];
            } else {
                text += chance(25) ? ' ' : 'a';
            }
        }
        // Of 100 values, 85 give CR LF, 5 a lone CR, 4 LF CR and 3 CR CR LF. The remaining 3, from
        // 97 up, add nothing, so the next piece joins this line: a form-feed line drawn next
        // becomes the tail of an ordinary one.
        const int end = static_cast<int>(between(0, 99));
        if (end < 85) {
            text += "\r\n";
        } else if (end < 90) {
            text += '\r';
        } else if (end < 94) {
            text += "\n\r";
        } else if (end < 97) {
            text += "\r\r\n";
        }
    }
    // Cuts the text anywhere, even to nothing or between a CR and its LF, so that inputs without a
    // proper last line end are tried as well.
    if (chance(30)) text.resize(between(0, text.size()));
    return text;
}

TEST(PlainLineRuns, GiveTheSameWorkFileAsLineByLineForRandomInputs) {
    // The fixed seed brings a failing input back on the next run with the same standard library.
    // All shapes draw from this one generator, so changing the number or size of earlier inputs
    // changes the later ones.
    std::mt19937 random(20261221);
    struct Shape {
        std::size_t bytes;
        bool long_lines;
        int inputs;
    };
    // Small texts in number; a few larger than the channel's buffer, lines across its end.
    const Shape shapes[] = {{300, false, 200}, {4000, false, 80}, {200'000, true, 8}};
    // Each input is converted under both limits, but the two roads are compared under the same
    // one, never across limits.
    const std::size_t memories[] = {textfile::default_string_memory_bytes, 300};
    std::size_t lines_in_runs = 0;
    for (const Shape& shape : shapes) {
        for (int i = 0; i < shape.inputs; ++i) {
            const std::string input = random_text(random, shape.bytes, shape.long_lines);
            for (const std::int16_t pack_mode : {std::int16_t{0}, std::int16_t{1}}) {
                for (const std::size_t memory : memories) {
                    // Two pack modes and two memories make four comparisons per input, each of two
                    // conversions: 2304 conversions for the 288 inputs.
                    const Outcome runs = convert(input, pack_mode, true, memory);
                    const Outcome single = convert(input, pack_mode, false, memory);
                    // A different work file ends the test at once; a different error or page line
                    // count is reported and the loop goes on.
                    ASSERT_EQ(runs.work_file, single.work_file)
                        << "input " << i << " of " << shape.bytes << " bytes, pack " << pack_mode
                        << ", memory " << memory;
                    EXPECT_EQ(runs.error, single.error) << "input " << i;
                    EXPECT_EQ(runs.page_line_count, single.page_line_count) << "input " << i;
                    lines_in_runs += runs.lines_in_runs;
                }
            }
        }
    }
    // The comparison means something only if runs were taken at all.
    EXPECT_GT(lines_in_runs, 0u);
}

TEST(PlainLineRuns, CarryOrdinaryLinesAndLeaveEveryOtherLineToReadLine) {
    struct Row {
        const char* what;
        std::string input;
        // The same in both pack modes: packing changes what is written, not which lines are lent.
        std::size_t lines_in_runs;
    };
    using namespace std::string_literals;
    // Holds a space, so pack mode has to shorten every line of the page to "abc" instead of merely
    // copying it.
    const std::string plain = "ab c\r\n";
    std::string page;
    for (int i = 0; i < 200; ++i) page += plain;
    // With the lone CR, "a" is left to read_line and "b" is lent. In the row with LF, NUL and
    // Ctrl-Z only "c" is lent, since each other line holds one of those bytes; its s suffix keeps
    // the bytes after the NUL, where a plain literal would be cut off.
    const std::vector<Row> rows = {
        {"200 lines, the page breaks among them", page, 200},
        {"a form-feed line is not plain", "\f\r\n", 0},
        {"a line with a form feed and more is", "\f \r\n", 1},
        {"a lone CR ends a line that is not plain", "a\rb\r\n", 1},
        {"LF, NUL and Ctrl-Z stop a run", "a\na\r\nb\0\r\nc\r\nd\x1a\r\n"s, 1},
        {"a last line without CR LF", "a\r\nb", 1},
    };
    for (const auto& row : rows) {
        for (const std::int16_t pack_mode : {std::int16_t{0}, std::int16_t{1}}) {
            const Outcome runs =
                convert(row.input, pack_mode, true, textfile::default_string_memory_bytes);
            const Outcome single =
                convert(row.input, pack_mode, false, textfile::default_string_memory_bytes);
            EXPECT_EQ(runs.work_file, single.work_file) << row.what;
            EXPECT_EQ(runs.lines_in_runs, row.lines_in_runs) << row.what;
        }
    }
}

}  // namespace
}  // namespace zentu::dialogue
