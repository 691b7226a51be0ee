#pragma once
/// The paginator on text files in a temporary directory, with runs of plain lines passed on or
/// refused: the line-by-line road is the oracle of the runs, in the tests and the fuzz target.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "dialogue/module_variables.hpp"
#include "dialogue/paginator.hpp"
#include "errors/raise_error.hpp"
#include "host/dos/posix_dos_files.hpp"
#include "support/forwarding_text_files.hpp"
#include "support/temp_directory.hpp"
#include "textfile/dos_text_files.hpp"

namespace zentu::dialogue {

/// The host's file services on a temporary directory and the text files on them, made before the
/// RunSwitch that passes its calls on to them.
struct TempDirectoryFiles {
    TempDirectoryFiles(std::size_t string_memory_bytes, const fakes::TempDirectory& directory)
        : dos_files(directory.path().string()), text_files(dos_files, string_memory_bytes) {}

    host::PosixDosFiles dos_files;
    textfile::DosTextFiles text_files;
};

/// Text files on a temporary directory that either pass runs of plain lines on or refuse every
/// run, so that the paginator reads and writes each line by itself.
class RunSwitch final : private TempDirectoryFiles, public fakes::ForwardingTextFiles {
public:
    RunSwitch(bool runs, std::size_t string_memory_bytes, const fakes::TempDirectory& directory)
        : TempDirectoryFiles(string_memory_bytes, directory),
          ForwardingTextFiles(text_files),
          dir(directory),
          runs_(runs) {}

    const fakes::TempDirectory& dir;
    std::size_t lines_in_runs = 0;

    void lend_plain_runs(std::int16_t from, std::int16_t to,
                         const std::function<void(textfile::PlainRunLoan&)>& borrow,
                         CallSite site = {}) override {
        if (!runs_) return;
        ForwardingTextFiles::lend_plain_runs(
            from, to,
            [&](textfile::PlainRunLoan& loan) {
                Counting counting(loan, lines_in_runs);
                borrow(counting);
            },
            site);
    }

private:
    /// A loan passed on, counting the lines it lends.
    class Counting final : public textfile::PlainRunLoan {
    public:
        Counting(textfile::PlainRunLoan& inner, std::size_t& lines)
            : inner_(inner), lines_(lines) {}
        std::size_t next_runs(std::span<const std::size_t> max_lines,
                              std::span<textfile::PlainRun> runs) override {
            const std::size_t filled = inner_.next_runs(max_lines, runs);
            for (const textfile::PlainRun& run : runs.first(filled)) lines_ += run.lines;
            return filled;
        }
        void write_runs(std::span<const textfile::PlainRun> runs, std::string_view between,
                        textfile::ShrinkingCopy copy) override {
            inner_.write_runs(runs, between, copy);
        }
        void write_line(std::string_view text) override { inner_.write_line(text); }

    private:
        textfile::PlainRunLoan& inner_;
        std::size_t& lines_;
    };

    bool runs_;
};

/// What a conversion left: the work file, the page line count and the error that ended it.
struct Outcome {
    std::string work_file;
    std::int16_t page_line_count = 0;
    ErrorCode error = error::none;
    std::size_t lines_in_runs = 0;
};

/// The conversion of `input` as in.txt in `dir`, which it leaves holding in.txt and doc.tmp.
inline Outcome convert(const std::string& input, std::int16_t pack_mode, bool runs,
                       std::size_t string_memory_bytes, const fakes::TempDirectory& dir) {
    std::filesystem::remove(dir / "doc.tmp");
    RunSwitch files(runs, string_memory_bytes, dir);
    files.dir.write("in.txt", input);
    ModuleVariables vars;
    vars.current_name = "in.txt";
    vars.pack_mode = pack_mode;
    Outcome outcome;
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

/// The same in a directory of its own.
inline Outcome convert(const std::string& input, std::int16_t pack_mode, bool runs,
                       std::size_t string_memory_bytes) {
    const fakes::TempDirectory dir;
    return convert(input, pack_mode, runs, string_memory_bytes, dir);
}

}  // namespace zentu::dialogue
