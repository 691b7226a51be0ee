// Text output on redirected standard output: its bytes gathered per operation, its column.

#include "console/redirected_stream.hpp"

namespace zentu::console {
namespace {

constexpr int tab_width = 8;
/// The column stops counting here: far past the row end, where every fit test gives the same
/// answer.
constexpr int column_limit = 32767;

}  // namespace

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
            column_ = ((column_ - 1) / tab_width + 1) * tab_width + 1;
            break;
        case '\a':
            break;
        default:
            ++column_;
            break;
    }
    if (column_ > column_limit) column_ = column_limit;
}

}  // namespace zentu::console
