// The presence probe of a name, and the work file put in the target's place.
#include "dialogue/presence_probe.hpp"

#include "dialogue/paginator.hpp"
#include "errors/error_codes.hpp"
#include "errors/program_sites.hpp"
#include "errors/raise_error.hpp"

namespace zentu::dialogue {
namespace {

constexpr std::int16_t probe_record_length = 1;

/// What the probe found besides the presence flag.
struct ProbeFinding {
    bool file_exists = false;  ///< a file of the name is there now (possibly empty)
};

ProbeFinding probe(ModuleVariables& vars, textfile::TextFiles& files) {
    const std::int16_t channel = files.lowest_free_channel();
    files.open_channel(vars.current_name, channel, probe_record_length, textfile::mode::random,
                       sites::presence_probe::open);
    const bool created = files.last_open_created();
    const bool device = files.last_open_device();
    const std::int32_t length = files.file_length(channel, sites::presence_probe::length);
    if (length == 0) {
        vars.presence_flag = 0;
        files.close_channels({channel}, sites::presence_probe::close_empty);
        if (created) files.delete_files(vars.current_name, sites::presence_probe::delete_created);
        return {!created && !device};
    }
    vars.presence_flag = 1;
    files.close_channels({channel}, sites::presence_probe::close_present);
    return {!device};
}

}  // namespace

// The two procedures the main routine calls, written in the other order: the target
// replacement (after the conversion), then the input check (before it).

void replace_target(ModuleVariables& vars, textfile::TextFiles& files) {
    const ProbeFinding finding = probe(vars, files);
    // The new name is the work file itself: the converted text is already where it belongs.
    if (files.same_file(vars.current_name, work_file_name, sites::presence_probe::same_file))
        return;
    // An existing file gives up its name in the same step as the work file takes it, so the
    // name never leads to no file; everything that would refuse its deletion or the rename is
    // found before that step.
    if (finding.file_exists) {
        files.replace_file(work_file_name, vars.current_name, sites::presence_probe::replace);
        return;
    }
    // A rename across file systems cannot succeed.
    if (files.on_other_drive(work_file_name, vars.current_name,
                             sites::presence_probe::other_drive)) {
        raise_error(error::rename_across_disks, sites::presence_probe::across_disks);
    }
    files.rename_file(work_file_name, vars.current_name, sites::presence_probe::rename);
}

void probe_presence(ModuleVariables& vars, textfile::TextFiles& files) {
    probe(vars, files);
}

}  // namespace zentu::dialogue
