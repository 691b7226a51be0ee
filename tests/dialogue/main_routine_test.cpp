// The main routine over fakes of the screen, the keyboard, the printer and the tone, with the
// in-memory text files: what it draws, in which order, and which files it asks for; and the
// command word it reads from the command tail.

#include "dialogue/main_routine.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "errors/raise_error.hpp"
#include "support/memory_text_files.hpp"
#include "support/page_rule_text.hpp"

namespace zentu::dialogue {
namespace {

using namespace std::string_literals;
using console::LineEnd;
using Log = std::vector<std::string>;

// An absent value becomes "-", so the log tells an argument left out from a 0.
std::string number(std::optional<int> value) {
    return value ? std::to_string(*value) : std::string("-");
}

/// Writes each screen operation into the shared log as one line.
class RecordingScreen final : public console::TextScreen {
public:
    explicit RecordingScreen(Log& log) : log_(log) {}
    void place_cursor(std::optional<int> row, std::optional<int> column, CallSite) override {
        log_.push_back("locate " + number(row) + " " + number(column));
    }
    void select_colour(std::optional<int> foreground, std::optional<int> background,
                       std::optional<int> border, CallSite) override {
        // An absent border leaves nothing behind, unlike the other two: 14, 1 and no border give
        // "colour 14 1", not "colour 14 1 -".
        log_.push_back("colour " + number(foreground) + " " + number(background) +
                       (border ? " " + number(border) : ""));
    }
    void clear_screen(CallSite) override { log_.push_back("cls"); }
    void write_text(std::string_view text, LineEnd line_end, CallSite) override {
        // The prefix records whether the text ended its line. An empty text with a line end is
        // logged as "line " with its trailing blank, which the expected logs must keep.
        log_.push_back((line_end == LineEnd::with ? "line " : "text ") + std::string(text));
    }
    void reset_screen_mode(int mode, CallSite) override {
        log_.push_back("mode " + std::to_string(mode));
    }

private:
    // One log, owned by the test and shared by the four fakes, so that the order of operations
    // across devices can be compared. It must outlive them.
    Log& log_;
};

/// Answers the line inputs and key polls from scripts; a poll past its script ends the program
/// as the end of a redirected input does.
class ScriptedInput final : public console::TypedInput {
public:
    ScriptedInput(Log& log, std::deque<std::string> lines, std::deque<std::string> keys)
        : log_(log), lines_(std::move(lines)), keys_(std::move(keys)) {}
    std::string line_input(std::string_view prompt, CallSite) override {
        log_.push_back("input " + std::string(prompt));
        // The request is logged before this check, so a prompt past the end of the script still
        // shows in the log. The check must come before front(), which is undefined on an empty
        // deque.
        if (lines_.empty()) throw NormalEnd();
        std::string line = lines_.front();
        lines_.pop_front();
        return line;
    }
    // Polls leave no trace in the log, so a row shows only what a key leads to, not how often the
    // keyboard was asked.
    std::string key_poll() override {
        if (keys_.empty()) throw NormalEnd();
        std::string key = keys_.front();
        keys_.pop_front();
        return key;
    }
    void timed_pause(std::int32_t seconds) override {
        // Logged instead of waited for, so the pause costs the test no time.
        log_.push_back("pause " + std::to_string(seconds));
    }

private:
    Log& log_;
    std::deque<std::string> lines_;
    std::deque<std::string> keys_;
};

class RecordingPrinter final : public console::LinePrinter {
public:
    explicit RecordingPrinter(Log& log) : log_(log) {}
    void line_output(std::string_view text, CallSite) override {
        log_.push_back("print " + std::string(text));
    }

private:
    Log& log_;
};

/// Logs a run of tones as one line, "tones N".
class CountingTone final : public console::ToneRequests {
public:
    explicit CountingTone(Log& log) : log_(log) {}
    void sound(double, double, CallSite) override {
        // rfind with position 0 tests only for the prefix. When the last line is not a run of
        // tones, a new run starts at 0; any other logged operation in between therefore splits a
        // run in two.
        if (log_.empty() || log_.back().rfind("tones ", 0) != 0) {
            log_.push_back("tones 0");
            run_ = 0;
        }
        // The last line is rewritten for each tone: ten in a row end as the single line "tones
        // 10". The arguments of the tones are not recorded.
        log_.back() = "tones " + std::to_string(++run_);
    }

private:
    Log& log_;
    int run_ = 0;
};

constexpr std::uint8_t colour_display = 0xD4;
constexpr std::uint8_t monochrome_display = 0xB4;

// Leading, doubled and trailing blanks give the packing row something to pack.
const std::string input_text = "  a  line  \r\nsecond line\r\n";

// One conversation: what the user and the machine supply, then what must come of it. The scripts
// are used up in order, so they must answer each request up to the expected end.
struct Row {
    const char* what;
    std::uint8_t video_port_byte;
    std::string command_tail;
    std::deque<std::string> lines;
    std::deque<std::string> keys;
    Log log;                               ///< the screen, keyboard, printer and tone, in order
    std::vector<std::string> calls;        ///< of the text files
    // Without a value, out.txt must not exist at the end.
    std::optional<std::string> converted;  ///< what out.txt holds at the end
};

Log joined(std::initializer_list<Log> parts) {
    Log all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

/// The input screen of a monochrome display; a colour display selects yellow on blue first.
const Log input_screen_monochrome = {
    "cls",
    "line ",
    "line        -=-=-=-=  ZENTU 1.1: Adds form feeds every 59 lines =-=-=-=-",
    "tones 10",
    "locate 5 3",
    "input  Enter name of input file (<Enter> quits): "};
// Must stay below input_screen_monochrome: objects at namespace scope are initialised in the order
// of their definitions, and this one copies the other.
const Log input_screen_colour = joined({{"colour 14 1"}, input_screen_monochrome});
const Log refusal = {"tones 10", "locate 9 4",
                     "line File not in current directory: try again (or Q to quit)", "pause 3"};
const Log new_name_and_menu = {
    "locate 9 4", "input Enter NEW file name (the one which will have form feeds): ", "locate 11 4",
    "line  [S]tart     [P]ack lines and start    [Q]uit/abort"};
// Each row ends with these lines, also the one that only prints a form feed.
const Log goodbye = {"locate 23 4", "text Goodbye from ZENTU...", "colour 7 0",
                     "line " + std::string(56, ' '), "mode 0"};

// Packing adds one line after the first cursor move and changes nothing else on the screen. The
// name shown is fixed, so a row that converts must name in.txt as its input.
Log conversion(bool pack) {
    Log log = {"locate 11 4"};
    if (pack) log.push_back("line Packing and adding form feeds...");
    log.insert(log.end(), {"locate 13 4", "text Converting ", "text in.txt",
                           "line  to include form feeds              ", "locate 15 4",
                           "line             Completed!                        "});
    return log;
}

const std::vector<std::string> probe_calls = {"open in.txt 1 4", "close 1"};
// The probe comes first, then the work file is written in full and closed before out.txt is
// touched. Only after out.txt is deleted does doc.tmp take its name.
const std::vector<std::string> conversion_calls = {
    "open in.txt 1 4",  "close 1", "open in.txt 1 1", "open doc.tmp 2 2",      "close 1", "close 2",
    "open out.txt 1 4", "close 1", "delete out.txt",  "rename doc.tmp out.txt"};

// In the third row "missing.txt" is refused and the input screen is drawn again; "in.txt" is then
// accepted and "out.txt" is the new name. Of the keys "", "x" and "s", only the last moves the
// menu on.
std::vector<Row> rows() {
    return {
        {"FF: the form feed to the printer, no screen but the goodbye",
         colour_display,
         " ff\r",
         {},
         {},
         joined({{"tones 10", "print \f"}, goodbye}),
         {},
         std::nullopt},
        {"an empty name quits at the input screen",
         monochrome_display,
         " \r",
         {""},
         {},
         joined({input_screen_monochrome, goodbye}),
         {},
         std::nullopt},
        {"a missing input is refused, then S converts the one named next",
         colour_display,
         " \r",
         {"missing.txt", "in.txt", "out.txt"},
         {"", "x", "s"},
         joined({input_screen_colour, refusal, input_screen_colour, new_name_and_menu,
                 conversion(false), goodbye}),
         joined({{"open missing.txt 1 4", "close 1", "delete missing.txt"}, conversion_calls}),
         fakes::page_rule_text(input_text, false)},
        {"P packs the lines",
         colour_display,
         " \r",
         {"in.txt", "out.txt"},
         {"p"},
         joined({input_screen_colour, new_name_and_menu, conversion(true), goodbye}),
         conversion_calls,
         fakes::page_rule_text(input_text, true)},
        {"Q at the menu leaves the files as they were",
         colour_display,
         " \r",
         {"in.txt", "out.txt"},
         {"q"},
         joined({input_screen_colour, new_name_and_menu, goodbye}),
         probe_calls,
         std::nullopt},
    };
}

TEST(MainRoutine, DrawsAsksAndConvertsInOrder) {
    for (const auto& row : rows()) {
        SCOPED_TRACE(row.what);
        Log log;
        RecordingScreen screen(log);
        ScriptedInput input(log, row.lines, row.keys);
        RecordingPrinter printer(log);
        CountingTone tone(log);
        fakes::MemoryTextFiles files;
        // The only file at the start, so missing.txt is really absent and an out.txt found at the
        // end was made by the run.
        files.files["in.txt"] = input_text;
        DialogueServices services{screen,          input, files, printer, tone, row.video_port_byte,
                                  row.command_tail};
        main_routine(services);
        // The whole log is compared, so an extra, lost or swapped operation fails the row. File
        // calls are kept in their own list, so their order relative to the screen lines is not
        // checked.
        EXPECT_EQ(log, row.log);
        EXPECT_EQ(files.calls, row.calls);
        EXPECT_EQ(files.files["in.txt"], input_text) << "the input is never changed";
        // Absence is asked with contains, because the brackets used above would insert an empty
        // entry for a missing name.
        EXPECT_FALSE(files.files.contains("doc.tmp")) << "no work file is left";
        EXPECT_FALSE(files.files.contains("missing.txt")) << "the probe deletes what it made";
        if (row.converted) {
            EXPECT_EQ(files.files["out.txt"], *row.converted);
        } else {
            EXPECT_FALSE(files.files.contains("out.txt"));
        }
    }
}

TEST(CommandWord, FormsTheWordFromTheTail) {
    struct WordRow {
        std::string tail;
        std::string word;
    };
    // Blanks are dropped at both ends but kept inside, and a tab is not a blank here. The word
    // stops at the first NUL or carriage return, and a byte outside ASCII stays as it is. The s
    // suffix keeps the bytes after an embedded NUL, which a plain literal would lose on its way
    // into the string.
    const std::vector<WordRow> rows = {
        {" \r"s, ""},           {" ff\r"s, "FF"},
        {" fF\r"s, "FF"},       {"    FF   \r"s, "FF"},
        {" FF1\r"s, "FF1"},     {" FF\t\r"s, "FF\t"},
        {" f f\r"s, "F F"},     {" FF other\r"s, "FF OTHER"},
        {" -\r"s, "-"},         {" \tff\r"s, "\tFF"},
        {" ff\0zz\r"s, "FF"},   {" ab\rcd"s, "AB"},
        {" \xe4x\r"s, "\xe4X"},
    };
    for (const auto& row : rows) EXPECT_EQ(command_word(row.tail), row.word) << row.tail;
}

TEST(CommandWord, TailJoinsArgumentsAndCutsAt126Bytes) {
    const char* args[] = {"zentu", "ff", "x"};
    EXPECT_EQ(command_tail(3, args), " ff x\r");
    const char* none[] = {"zentu"};
    // With no arguments the tail is still a blank and a carriage return, the form from which the
    // word test above gets an empty word.
    EXPECT_EQ(command_tail(1, none), " \r");
    const std::string long_arg(200, 'a');
    const char* long_args[] = {"zentu", long_arg.c_str()};
    const std::string tail = command_tail(2, long_args);
    // One blank and 200 letters make 201 bytes; they are cut to 126, and the carriage return,
    // which is not counted in the limit, makes 127.
    EXPECT_EQ(tail.size(), 127u);
    EXPECT_EQ(tail.back(), '\r');
}

}  // namespace
}  // namespace zentu::dialogue
