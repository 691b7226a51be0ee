#pragma once
/// Text files on a real temporary directory, with a failing decorator between them and the host.

#include <memory>
#include <string>
#include <vector>

#include "errors/raise_error.hpp"
#include "host/dos/posix_dos_files.hpp"
#include "support/failing_dos_files.hpp"
#include "support/temp_directory.hpp"
#include "textfile/dos_text_files.hpp"

namespace zentu::textfile_test {

/// The error that `action` raises; 0 when it raises none.
template <typename Action>
ErrorCode raised(Action&& action) {
    try {
        action();
    } catch (const RunTimeError& failure) {
        return failure.code();
    }
    return error::none;
}

struct Files {
    explicit Files(std::size_t string_memory_bytes = textfile::default_string_memory_bytes)
        : text(failing, string_memory_bytes) {}

    fakes::TempDirectory dir;
    host::PosixDosFiles host{dir.path().string()};
    fakes::FailingDosFiles failing{host};
    textfile::DosTextFiles text;

    /// Every line of `name` as the paginator reads them.
    std::vector<std::string> lines_of(const std::string& name) {
        std::vector<std::string> lines;
        text.open_channel(name, 1, textfile::default_record_length, textfile::mode::input);
        while (text.end_of_file(1) == 0) lines.push_back(text.read_line(1));
        text.close_channels({1});
        return lines;
    }
    /// The DOS spelling of the temporary directory, from the root ("\TMP\ZENTU-FILES-AB12CD").
    std::string dos_directory() {
        std::string dos;
        for (char c : dir.path().string()) {
            dos += c == '/' ? '\\' : c;
        }
        return dos;
    }
};

}  // namespace zentu::textfile_test
