/*
 * Writes a label into the failing host's context before each text file operation it overrides,
 * then forwards the operation unchanged. The label joins `step`, which the test sets as the run
 * moves on, with a name for the operation. It is set before forwarding, so host calls made during
 * the operation, including one that fails, find it in place. It stays until the next operation
 * replaces it.
 */
#pragma once
/// A decorator of the text files for tests: names the operation in progress in the failing host's
/// context, so that every host call is known by the dialogue step and the operation that made it.

#include <string>

#include "support/failing_dos_files.hpp"
#include "support/forwarding_text_files.hpp"

namespace zentu::dialogue_test {

// `host` has to be the one that `inner` makes its calls on, or the labels would describe calls it
// never sees. Both must outlive this object. An operation without an override here would run under
// the label of the one before it.
class ContextTextFiles final : public fakes::ForwardingTextFiles {
public:
    ContextTextFiles(textfile::TextFiles& inner, fakes::FailingDosFiles& host)
        : ForwardingTextFiles(inner), host_(host) {}

    /// The dialogue step that the next operations belong to ("input probe", "conversion", ...).
    std::string step;

    void open_channel(std::string_view name, std::int16_t channel, std::int16_t record_length,
                      std::int16_t open_mode, CallSite site = {}) override {
        // Any mode other than input and output is labelled as random.
        enter(open_mode == textfile::mode::input    ? "open input"
              : open_mode == textfile::mode::output ? "open output"
                                                    : "open random");
        // The call names the base class because an unqualified one would come straight back to
        // this override.
        ForwardingTextFiles::open_channel(name, channel, record_length, open_mode, site);
    }
    void open_work_file(std::string_view name, std::int16_t channel,
                        std::int16_t permissions_channel, CallSite site = {}) override {
        enter("open work file");
        ForwardingTextFiles::open_work_file(name, channel, permissions_channel, site);
    }
    std::int16_t end_of_file(std::int16_t channel, CallSite site = {}) override {
        // Testing for the end, reading, writing and lending runs share one label, so a copy reads
        // the same in the contexts whether its lines go one by one or as borrowed runs.
        enter("copy");
        return ForwardingTextFiles::end_of_file(channel, site);
    }
    std::string read_line(std::int16_t channel, CallSite site = {}) override {
        enter("copy");
        return ForwardingTextFiles::read_line(channel, site);
    }
    void write_line(std::int16_t channel, std::string_view text, CallSite site = {}) override {
        enter("copy");
        ForwardingTextFiles::write_line(channel, text, site);
    }
    void lend_plain_runs(std::int16_t from, std::int16_t to,
                         const std::function<void(textfile::PlainRunLoan&)>& borrow,
                         CallSite site = {}) override {
        enter("copy");
        ForwardingTextFiles::lend_plain_runs(from, to, borrow, site);
    }
    void close_channels(std::initializer_list<std::int16_t> channels, CallSite site = {}) override {
        enter("close");
        ForwardingTextFiles::close_channels(channels, site);
    }
    void close_all_channels(CallSite site = {}) override {
        // Kept apart from "close", so that closing everything at the end can be told from closing
        // named channels.
        enter("close all");
        ForwardingTextFiles::close_all_channels(site);
    }
    std::int32_t file_length(std::int16_t channel, CallSite site = {}) override {
        enter("length");
        return ForwardingTextFiles::file_length(channel, site);
    }
    void delete_files(std::string_view name, CallSite site = {}) override {
        enter("delete");
        ForwardingTextFiles::delete_files(name, site);
    }
    void rename_file(std::string_view old_name, std::string_view new_name,
                     CallSite site = {}) override {
        enter("rename");
        ForwardingTextFiles::rename_file(old_name, new_name, site);
    }
    void replace_file(std::string_view old_name, std::string_view new_name,
                      CallSite site = {}) override {
        enter("replace");
        ForwardingTextFiles::replace_file(old_name, new_name, site);
    }
    bool on_other_drive(std::string_view old_name, std::string_view new_name,
                        CallSite site = {}) override {
        enter("other drive");
        return ForwardingTextFiles::on_other_drive(old_name, new_name, site);
    }
    bool same_file(std::string_view name, std::string_view other_name,
                   CallSite site = {}) override {
        enter("same file");
        return ForwardingTextFiles::same_file(name, other_name, site);
    }

private:
    // With `step` at "conversion", a read gives "conversion: copy". The whole context is
    // overwritten, so a new `step` shows only from the next operation on.
    void enter(const char* operation) { host_.context = step + ": " + operation; }

    fakes::FailingDosFiles& host_;
};

}  // namespace zentu::dialogue_test
