#pragma once
/// A byte stream: the program's standard output when it is redirected to a file or a pipe.

#include <string_view>

namespace zentu::host {

class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual void write(std::string_view bytes) = 0;
};

}  // namespace zentu::host
