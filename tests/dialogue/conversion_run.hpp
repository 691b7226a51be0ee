#pragma once
/// A whole conversion on real files, as the dialogue runs it (the input probe, the paginator, the
/// target replacement, the orderly end's closing of the channels), through a failing decorator of
/// the host's file services, and the file guarantees that every run must keep.

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "context_text_files.hpp"
#include "dialogue/paginator.hpp"
#include "dialogue/presence_probe.hpp"
#include "errors/raise_error.hpp"
#include "host/dos/posix_dos_files.hpp"
#include "support/failing_dos_files.hpp"
#include "support/page_rule_text.hpp"
#include "support/temp_directory.hpp"
#include "textfile/dos_text_files.hpp"

namespace zentu::dialogue_test {

using dialogue::ModuleVariables;
using fakes::DosCall;
using fakes::HostFault;

/// Lines with spaces to pack, a form-feed line of the input, lines that read_line takes apart
/// (an LF inside, a NUL), more than one page, and runs of plain lines long enough to go out
/// borrowed from the input's bytes.
inline std::string input_text() {
    std::string text;
    for (int i = 1; i <= 130; ++i) {
        text += "  line " + std::to_string(i) + " of the text, long enough for a run of pages  ";
        if (i == 40) text += "\n with an LF inside";
        if (i == 90) text += std::string(1, '\0') + "NUL";
        text += "\r\n";
        if (i == 70) text += "\f\r\n";
    }
    return text;
}

enum class Target { fresh, existing, input };

struct Scenario {
    bool pack;
    Target target;

    std::string name() const {
        const char* target_name = target == Target::fresh      ? "fresh"
                                  : target == Target::existing ? "existing"
                                                               : "= input";
        return std::string(pack ? "P" : "S") + " " + target_name;
    }
    std::string new_name() const { return target == Target::input ? "in.txt" : "out.txt"; }
};

inline const std::vector<Scenario> scenarios = {
    {false, Target::fresh}, {false, Target::existing}, {false, Target::input},
    {true, Target::fresh},  {true, Target::existing},  {true, Target::input},
};

inline const std::string old_target = "the old target\r\n";

struct Injection {
    DosCall call;
    int nth;
    HostFault fault;
};

struct Conversion {
    std::optional<ErrorCode> error;  ///< the first error reported; none: a normal end
    std::string escaped;             ///< anything else that ended the run (a fault of its own)
    bool refused = false;            ///< the input probe found no file
    std::int16_t free_channel = 0;   ///< the lowest free channel after the orderly end
    std::size_t open_handles = 0;
    std::vector<DosCall> calls;
    std::vector<std::string> contexts;
    std::map<std::string, std::optional<std::string>> files;  ///< the directory afterwards
};

/// Scratch directories in memory where the machine has it: the conversion makes files durable,
/// and a disk would take its time for that on every row.
inline std::filesystem::path scratch_parent() {
    std::error_code failure;
    if (std::filesystem::is_directory("/dev/shm", failure)) return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

/// What runs just before the conversion's first step and just after its end.
struct ConversionHooks {
    std::function<void()> started;
    std::function<void()> ended;
};

/// The dialogue's steps 13 and 19 to 21 and the orderly end's closing of the channels.
inline Conversion convert(const Scenario& scenario, const std::optional<Injection>& injection,
                          const ConversionHooks& hooks = {}) {
    const std::string text = input_text();
    fakes::TempDirectory dir(scratch_parent());
    dir.write("in.txt", text);
    if (scenario.target == Target::existing) dir.write("out.txt", old_target);
    host::PosixDosFiles host(dir.path().string());
    fakes::FailingDosFiles failing(host);
    Conversion run;
    {
        textfile::DosTextFiles text_files(failing);
        dialogue_test::ContextTextFiles files(text_files, failing);
        if (injection) failing.inject(injection->call, injection->nth, injection->fault);
        ModuleVariables vars;
        vars.input_name = "in.txt";
        vars.new_name = scenario.new_name();
        auto guarded = [&](auto&& action) {
            try {
                action();
            } catch (const RunTimeError& failure) {
                if (!run.error) run.error = failure.code();
                return false;
            } catch (const NormalEnd&) {
                run.escaped = "a normal end from inside";
                return false;
            } catch (const std::exception& other) {
                run.escaped = other.what();
                return false;
            }
            return true;
        };
        if (hooks.started) hooks.started();
        guarded([&] {
            files.step = "input probe";
            vars.current_name = vars.input_name;
            probe_presence(vars, files);
            if (vars.presence_flag == 0) {
                run.refused = true;
                return;
            }
            vars.pack_mode = scenario.pack ? 1 : 0;
            vars.page_line_count = 0;
            files.step = "conversion";
            paginate(vars, files, [] {});
            vars.current_name = vars.new_name;
            files.step = "replacement";
            replace_target(vars, files);
        });
        // The orderly end closes every channel; a failure there is reported and the end starts
        // again, the failing channel already freed.
        files.step = "end";
        for (int attempt = 0; attempt < 300; ++attempt) {
            if (guarded([&] { files.close_all_channels(); })) break;
        }
        if (hooks.ended) hooks.ended();
        run.free_channel = text_files.lowest_free_channel();
        run.open_handles = failing.open_handles().size();
    }
    run.calls = failing.calls;
    run.contexts = failing.contexts;
    for (const char* name : {"in.txt", "out.txt", "doc.tmp"}) {
        run.files[name] = dir.exists(name) ? std::optional(dir.read(name)) : std::nullopt;
    }
    return run;
}

/// What is wrong with the run's files and channels; empty when nothing is.
inline std::vector<std::string> broken_guarantees(const Scenario& scenario, const Conversion& run) {
    const std::string text = input_text();
    const std::string done = fakes::page_rule_text(text, scenario.pack);
    std::vector<std::string> broken;
    auto file = [&](const char* name) { return run.files.at(name); };
    auto show = [&](const std::optional<std::string>& bytes) -> std::string {
        if (!bytes) return "absent";
        if (*bytes == text) return "the input";
        if (*bytes == done) return "the converted text";
        if (*bytes == old_target) return "the old target";
        return std::to_string(bytes->size()) + " other bytes";
    };
    if (!run.escaped.empty()) broken.push_back("ended by " + run.escaped);
    if (run.refused) broken.push_back("the input was refused");
    if (run.free_channel != 1) broken.push_back("a channel left open");
    if (run.open_handles != 0) broken.push_back("a host handle left open");
    const bool completed = !run.error && run.escaped.empty();
    if (scenario.target == Target::input) {
        const auto input = file("in.txt");
        if (completed ? input != done : input != text && input != done) {
            broken.push_back("in.txt holds " + show(input));
        }
    } else {
        if (file("in.txt") != text) broken.push_back("in.txt holds " + show(file("in.txt")));
        const auto target = file("out.txt");
        const bool kept =
            scenario.target == Target::existing ? target == old_target : !target || target->empty();
        // A probe that fails after it created the missing name leaves that empty file.
        if (completed ? target != done : !kept && target != done) {
            broken.push_back("out.txt holds " + show(target));
        }
    }
    if (completed && file("doc.tmp")) broken.push_back("doc.tmp left after a normal end");
    return broken;
}

}  // namespace zentu::dialogue_test
