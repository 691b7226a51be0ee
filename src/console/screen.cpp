// The text screen's operations, its wrapping and scrolling, the redirected stream, and the
// reports' output path.

#include "console/screen.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include "errors/error_codes.hpp"
#include "errors/raise_error.hpp"

namespace zentu::console {
namespace {

constexpr int last_column = host::screen_columns;
/// The cursor column after a character went into the last column: the pending wrap.
constexpr int pending_wrap_column = last_column + 1;
constexpr int bottom_row = host::screen_rows;
constexpr int window_bottom_row = host::text_window_rows;
constexpr int tab_width = 8;
/// The redirected stream's column stops counting here: far past the row end, where every fit test
/// gives the same answer.
constexpr int column_limit = 32767;

constexpr int largest_colour_foreground = 31;
constexpr int largest_colour_background = 15;
constexpr int largest_border = 15;

/// Row 25 while the key labels are on: each key's number at the start of its 8 columns.
constexpr std::array<std::string_view, 10> key_numbers{"1", "2", "3", "4", "5",
                                                       "6", "7", "8", "9", "10"};
constexpr int key_label_width = 8;

/// Every argument of the dialogue's screen operations is a byte.
bool outside_byte_range(std::optional<int> value) {
    return value.has_value() && (*value < 0 || *value > 255);
}

// Columns 1, 9, 17 and so on up to 73, and also 81, the pending wrap.
bool is_tab_stop(int column) {
    return (column - 1) % tab_width == 0;
}

/// The fit rule: a string goes on the current row unless it would end past the last column and
/// the cursor is not at the start of a row. The empty string always fits.
bool needs_line_end_first(std::string_view text, int column) {
    // The difference is the number of free cells: at column 71 ten bytes fit and eleven do not. In
    // the pending wrap none are free, so any text that is not empty takes a line end first. At
    // column 1 a long text is left to wrap by itself.
    return !text.empty() && std::ssize(text) > pending_wrap_column - column && column != 1;
}

bool has_control_byte(std::string_view text) {
    // Without the cast, bytes from 128 up would be negative where char is signed and would count
    // as control bytes.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<std::uint8_t>(c) < 32; });
}

/// What the printer echo sends for one byte of text output: the byte, and after a CR an LF.
class PrinterEcho {
public:
    // The LF is always stored, but the size hides it unless the byte is a CR.
    explicit PrinterEcho(std::uint8_t byte)
        : bytes_{static_cast<char>(byte), '\n'}, size_(byte == '\r' ? 2 : 1) {}
    // The view points into this object, so it must be used before the object goes; the callers
    // pass it on within the same expression.
    std::string_view bytes() const { return {bytes_.data(), size_}; }

private:
    std::array<char, 2> bytes_;
    std::size_t size_;
};

}  // namespace

Screen::Screen(host::Display& display, host::Printer& printer, const ScreenStart& start)
    : display_(display), printer_(printer) {
    if (start.redirected_output != nullptr) stream_.emplace(*start.redirected_output);
    // No answer from the terminal counts as the bottom row; a taller or wider terminal's cursor
    // counts as standing on the last row or column of the grid.
    int row = bottom_row;
    int column = 1;
    if (start.cursor) {
        row = std::clamp(start.cursor->row, 1, bottom_row);
        column = std::clamp(start.cursor->column, 1, last_column);
    }
    // Output goes on in the text window, so a start on the bottom row becomes the window's last
    // row plus one scroll. The scroll is only noted here; begin_screen_change carries it out
    // before the first change.
    if (row == bottom_row) {
        row = window_bottom_row;
        scroll_before_first_operation_ = true;
    }
    state_.cursor_row = row;
    state_.cursor_column = column;
}

// All checks come before the first change, so a refused call leaves the cursor and the display as
// they were. An omitted row or column keeps its present value.
void Screen::place_cursor(std::optional<int> row, std::optional<int> column, CallSite site) {
    if (outside_byte_range(row) || outside_byte_range(column))
        raise_error(error::illegal_function_call, site);
    // The bottom row can be chosen only while the key labels are off, because they occupy it.
    if (row && (*row == 0 || *row > bottom_row || (*row == bottom_row && state_.key_labels)))
        raise_error(error::illegal_function_call, site);
    if (column && (*column == 0 || *column > last_column))
        raise_error(error::illegal_function_call, site);

    if (!stream_) begin_screen_change();
    state_.cursor_row = row.value_or(state_.cursor_row);
    // Placing always ends a pending wrap: a kept column stays where the cursor shows.
    state_.cursor_column = column.value_or(std::min(state_.cursor_column, last_column));
    end_operation();
}

// Sets the colours for later output; cells already on the screen keep theirs. Omitted values stay
// as they are, but at least one must be given.
void Screen::select_colour(std::optional<int> foreground, std::optional<int> background,
                           std::optional<int> border, CallSite site) {
    if (!foreground && !background && !border) raise_error(error::illegal_function_call, site);
    if (outside_byte_range(foreground) || outside_byte_range(background) ||
        outside_byte_range(border))
        raise_error(error::illegal_function_call, site);
    // An omitted value passes as 0. The foreground may go up to 31, so 32 is refused here although
    // it is a valid byte.
    if (foreground.value_or(0) > largest_colour_foreground ||
        background.value_or(0) > largest_colour_background || border.value_or(0) > largest_border)
        raise_error(error::illegal_function_call, site);

    if (!stream_) begin_screen_change();
    state_.foreground = foreground.value_or(state_.foreground);
    state_.background = background.value_or(state_.background);
    state_.border = border.value_or(state_.border);
    state_.text_attribute = attribute_of(state_.foreground, state_.background);
    // Blanked rows and rows scrolled in take the new colours too.
    state_.fill_attribute = state_.text_attribute;
    end_operation();
}

// Redirected output leaves the cells alone, but the cursor state goes home and is hidden in both
// cases.
void Screen::clear_screen(CallSite) {
    if (!stream_) {
        begin_screen_change();
        blank_screen();
    }
    state_.cursor_row = 1;
    state_.cursor_column = 1;
    state_.cursor_shown = false;
    end_operation();
}

void Screen::write_text(std::string_view text, LineEnd line_end, CallSite site) {
    if (stream_) {
        write_to_stream(text, line_end, FitRule::apply, site);
    } else {
        begin_screen_change();
        write_to_screen(text, line_end, FitRule::apply, site);
    }
    end_operation();
}

// Without the fit rule the text starts at the cursor and is split at the row end: ten bytes from
// column 76 put five on this row and five on the next.
void Screen::write_characters(std::string_view text, CallSite site) {
    if (stream_) {
        write_to_stream(text, LineEnd::without, FitRule::skip, site);
    } else {
        begin_screen_change();
        write_to_screen(text, LineEnd::without, FitRule::skip, site);
    }
    end_operation();
}

void Screen::reset_screen_mode(int mode, CallSite site) {
    if (mode != 0) raise_error(error::illegal_function_call, site);

    // The display is already in mode 0: the cells stay, but like every screen operation the
    // reset takes the scroll deferred from the start and presents the display.
    if (!stream_) begin_screen_change();
    end_operation();
}

// Takes neither the fit rule nor the printer echo. Only CR, LF and the bell act; every other byte,
// a tab too, is drawn as a glyph.
void Screen::write_direct(std::string_view bytes) {
    if (stream_) {
        stream_->put_raw(bytes);
        end_operation();
        return;
    }
    begin_screen_change();
    for (char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == '\r') {
            // CR alone stays on the row and LF also returns to column 1, so CR LF moves down one
            // row only, even from the pending wrap.
            state_.cursor_column = 1;
        } else if (byte == '\n') {
            line_advance();
        } else if (byte == '\a') {
            sound_bell();
        } else {
            put_glyph(byte);
        }
    }
    end_operation();
}

// Marks no screen change, so end_operation presents nothing; on redirected output it writes out
// the bell byte.
void Screen::beep() {
    sound_bell();
    end_operation();
}

// Draws control codes as glyphs instead of acting on them, and draws on the screen even when
// output is redirected.
void Screen::echo_byte(std::uint8_t byte) {
    begin_screen_change();
    put_glyph(byte);
    end_operation();
}

// The same for several bytes, with a single present at the end.
void Screen::echo_text(std::string_view bytes) {
    begin_screen_change();
    for (char c : bytes) put_glyph(static_cast<std::uint8_t>(c));
    end_operation();
}

// The echo while typing reaches only the screen, so the redirected output and the printer get the
// finished text here, followed by a line end.
void Screen::end_input_line(std::string_view text, bool on_screen, CallSite site) {
    if (on_screen) begin_screen_change();
    if (stream_) {
        for (char c : text) stream_->put_text_byte(static_cast<std::uint8_t>(c));
    }
    if (state_.printer_echo) {
        for (char c : text)
            echo_to_printer(PrinterEcho(static_cast<std::uint8_t>(c)).bytes(), site);
    }
    if (on_screen) line_advance();
    if (stream_) stream_->put_line_end();
    if (state_.printer_echo) echo_to_printer("\r\n", site);
    end_operation();
}

void Screen::show() {
    present();
}

void Screen::finish() {
    present();
    display_.finish(cursor_view());
}

// Must run before an operation touches cells or the cursor: the deferred scroll has to move the
// old contents, not the new text. The flag makes it happen once.
void Screen::begin_screen_change() {
    screen_changed_ = true;
    if (scroll_before_first_operation_) {
        scroll_before_first_operation_ = false;
        memory_.scroll_text_window_up(state_.fill_attribute);
    }
}

// Closes every operation: gathered stream bytes go out in one write, and the display is presented
// once, however many cells changed.
void Screen::end_operation() {
    if (stream_) stream_->flush();
    if (screen_changed_) {
        screen_changed_ = false;
        present();
    }
}

// The pending wrap, column 81, is shown at column 80.
host::CursorView Screen::cursor_view() const {
    return {state_.cursor_row, std::min(state_.cursor_column, last_column), state_.cursor_shown,
            state_.cursor_shape};
}

void Screen::present() {
    display_.present(memory_, cursor_view());
}

void Screen::write_to_screen(std::string_view text, LineEnd line_end, FitRule fit, CallSite site) {
    if (fit == FitRule::apply && needs_line_end_first(text, state_.cursor_column))
        this->line_end(site);
    // Measured after a possible line end, which may have freed the whole row.
    const bool fits_on_row = std::ssize(text) <= pending_wrap_column - state_.cursor_column;
    // Printer echo and control bytes need the byte by byte path. This path may end in the pending
    // wrap, just as put_glyph would leave it.
    if (fits_on_row && !state_.printer_echo && !has_control_byte(text)) {
        // The whole string lands on this row: one block, the same cells as byte by byte.
        for (char c : text) {
            memory_.put(state_.cursor_row, state_.cursor_column, static_cast<std::uint8_t>(c),
                        state_.text_attribute);
            ++state_.cursor_column;
        }
    } else {
        for (char c : text) output_byte(static_cast<std::uint8_t>(c), site);
    }
    if (line_end == LineEnd::with) this->line_end(site);
}

// The fit rule measures the stream's own column, not the screen cursor's. A line end goes to the
// stream and, with the echo on, to the printer.
void Screen::write_to_stream(std::string_view text, LineEnd line_end, FitRule fit, CallSite site) {
    auto& stream = *stream_;
    const auto stream_line_end = [&] {
        stream.put_line_end();
        if (state_.printer_echo) echo_to_printer("\r\n", site);
    };
    if (fit == FitRule::apply && needs_line_end_first(text, stream.column())) stream_line_end();
    for (char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        // The bell takes the road through sound_bell so that it waits for silence like any other
        // beep.
        if (byte == '\a') {
            sound_bell();
        } else {
            stream.put_text_byte(byte);
        }
        if (state_.printer_echo) echo_to_printer(PrinterEcho(byte).bytes(), site);
    }
    if (line_end == LineEnd::with) stream_line_end();
}

// Acts on one byte of text output, then echoes it to the printer, control codes included.
void Screen::output_byte(std::uint8_t byte, CallSite site) {
    auto& row = state_.cursor_row;
    auto& column = state_.cursor_column;
    switch (byte) {
        case 7:
            sound_bell();
            break;
        case 9:
            tab();
            break;
        // Each of the two is a full line end, so CR LF inside a text advances two rows.
        case 10:
        case 13:
            line_advance();
            break;
        case 11:
            row = 1;
            column = 1;
            break;
        // Blanks the text window only; unlike clear_screen it leaves the bottom row as it is.
        case 12:
            memory_.blank_rows(1, window_bottom_row, state_.fill_attribute);
            row = 1;
            column = 1;
            break;
        case 28:  // right; stops at the end of the two bottom rows
            if (column < last_column) {
                ++column;
            } else if (row < window_bottom_row) {
                ++row;
                column = 1;
            }
            break;
        case 29:  // left; stops at the start of the top row and of row 25
            // From the pending wrap this only goes back to column 80, the column where the cursor
            // already shows.
            if (column > 1) {
                --column;
            } else if (row != 1 && row != bottom_row) {
                --row;
                column = last_column;
            }
            break;
        case 30:  // up
            // The column is kept, and the bottom row cannot be left this way.
            if (row != 1 && row != bottom_row) --row;
            break;
        case 31:  // down
            if (row < window_bottom_row) ++row;
            break;
        default:
            put_glyph(byte);
            break;
    }
    if (state_.printer_echo) echo_to_printer(PrinterEcho(byte).bytes(), site);
}

// The wrap waits for the next glyph: 80 bytes from column 1 leave the cursor at 81 on the same
// row, and only the 81st advances or scrolls.
void Screen::put_glyph(std::uint8_t byte) {
    if (state_.cursor_column == pending_wrap_column) line_advance();
    memory_.put(state_.cursor_row, state_.cursor_column, byte, state_.text_attribute);
    ++state_.cursor_column;
}

void Screen::line_advance() {
    state_.cursor_column = 1;
    // From the bottom row the cursor moves to the window's last row, and the test below then
    // scrolls the window, so the bottom row itself never scrolls here.
    if (state_.cursor_row > window_bottom_row) state_.cursor_row = window_bottom_row;
    if (state_.cursor_row < window_bottom_row) {
        ++state_.cursor_row;
    } else {
        memory_.scroll_text_window_up(state_.fill_attribute);
    }
}

// Sends the printer both CR and LF, while a LF byte in the text reaches it through output_byte
// alone.
void Screen::line_end(CallSite site) {
    line_advance();
    if (state_.printer_echo) echo_to_printer("\r\n", site);
}

void Screen::tab() {
    // Writes at least one space, so a tab at column 9 goes on to 17. From 73 it stops in the
    // pending wrap, and from there it fills the next row up to column 9. The spaces overwrite what
    // was in the cells.
    do {
        put_glyph(' ');
    } while (!is_tab_stop(state_.cursor_column));
}

// Redraws the key labels when they are on, so that clearing keeps them in place.
void Screen::blank_screen() {
    memory_.blank_rows(1, window_bottom_row, state_.fill_attribute);
    if (state_.key_labels) {
        draw_key_labels();
    } else {
        memory_.blank_rows(bottom_row, bottom_row, state_.fill_attribute);
    }
}

void Screen::draw_key_labels() {
    memory_.blank_rows(bottom_row, bottom_row, state_.text_attribute);
    int column = 1;
    for (std::string_view number : key_numbers) {
        for (std::size_t i = 0; i < number.size(); ++i)
            memory_.put(bottom_row, column + static_cast<int>(i),
                        static_cast<std::uint8_t>(number[i]), state_.text_attribute);
        // Labels start at columns 1, 9, 17 and so on; the last, "10", fills columns 73 and 74.
        column += key_label_width;
    }
}

void Screen::sound_bell() {
    // The callback may be unset; then the bell sounds without waiting.
    if (wait_for_silence_) wait_for_silence_();
    if (stream_) {
        stream_->put_bell();
    } else {
        display_.bell();
    }
}

void Screen::echo_to_printer(std::string_view bytes, CallSite site) {
    if (printer_.send(bytes) == host::PrinterStatus::ok) return;
    // Ends the operation before raising, so the output made before the failure still reaches the
    // stream and the display.
    end_operation();
    raise_error(error::device_io_error, site);
}

void RedirectedStream::put_text_byte(std::uint8_t byte) {
    if (byte == '\n' || byte == '\r') {
        put_line_end();
        return;
    }
    pending_.push_back(static_cast<char>(byte));
    count(byte);
}

void RedirectedStream::put_raw(std::string_view bytes) {
    pending_.append(bytes);
    for (char c : bytes) count(static_cast<std::uint8_t>(c));
}

void RedirectedStream::flush() {
    // An operation that gathered nothing causes no write at all.
    if (pending_.empty()) return;
    output_.write(pending_);
    pending_.clear();
}

void RedirectedStream::count(std::uint8_t byte) {
    switch (byte) {
        case '\n':
        case '\r':
            column_ = 1;
            break;
        case '\t':
            // Columns 1 to 8 go to 9, and 9 goes to 17. There is no wrap, so the stops go on past
            // 80.
            column_ = ((column_ - 1) / tab_width + 1) * tab_width + 1;
            break;
        case '\a':
            break;
        default:
            // Other control bytes count as one column too, a backspace included.
            ++column_;
            break;
    }
    if (column_ > column_limit) column_ = column_limit;
}

}  // namespace zentu::console
