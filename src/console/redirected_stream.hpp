#pragma once
/// Standard output redirected to a file or a pipe, as text output sees it: the bytes of one
/// operation are gathered and written at once, and the column that the fit rule measures is kept.

#include <cstdint>
#include <string>
#include <string_view>

#include "host/terminal/output_stream.hpp"

namespace zentu::console {

class RedirectedStream {
public:
    explicit RedirectedStream(host::OutputStream& output) : output_(output) {}

    /// One byte of text output: 10 and 13 go as CR LF, every other byte (a tab too) as itself.
    void put_text_byte(std::uint8_t byte);
    /// A line end: CR LF.
    void put_line_end() { put_raw("\r\n"); }
    /// The bell byte of a beep; it takes no column.
    void put_bell() { put_raw("\a"); }
    /// Bytes as they are (the reports); the column follows them.
    void put_raw(std::string_view bytes);

    /// 1 after a line end; a tab jumps to the next of 9, 17, 25, ...; there is no wrap.
    int column() const { return column_; }

    /// Writes what the operation gathered, in one write.
    void flush();

private:
    void count(std::uint8_t byte);

    host::OutputStream& output_;
    std::string pending_;
    int column_ = 1;
};

}  // namespace zentu::console
