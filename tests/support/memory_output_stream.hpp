#pragma once
/// An output stream that keeps every byte written to it and counts the writes.

#include <string>
#include <string_view>

#include "host/terminal/output_stream.hpp"

namespace zentu::fakes {

class MemoryOutputStream final : public host::OutputStream {
public:
    void write(std::string_view data) override {
        bytes.append(data);
        ++writes;
    }

    std::string bytes;
    int writes = 0;
};

}  // namespace zentu::fakes
