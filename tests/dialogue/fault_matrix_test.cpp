// Every host call of a whole conversion (input probe, paginator, target replacement, orderly end)
// on real files, failed in turn with every host error that can meet it, at its first, a middle
// and its last occurrence: the run ends with the error the tables give (or normally, where the
// host absorbs the fault), leaves no channel or handle open, and loses no file. With
// ZENTU_FAULT_MATRIX set to a path, the matrix is written there as a markdown table.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "conversion_run.hpp"

namespace zentu::dialogue_test {
namespace {

// ---------------------------------------------------------------------------------------------
// What the tables give.

/// The host's answer to a fault, in the terms the error tables start from.
enum class Answer {
    goes_through,     ///< retried by the host (an interrupted call)
    io_failure,       ///< the critical condition of a disk that fails (57)
    write_protected,  ///< the critical condition of a read-only file system (70)
    access_denied,
    no_directory_room,
    short_count,  ///< a write of which the host takes fewer bytes than it was given
    disk_full,    ///< no room for bytes written, told by a truncation or a close
    no_free_handle,
    not_same_device,
    other,  ///< any other answer
};

Answer answer_to(DosCall call, const HostFault& fault) {
    if (fault.kind != HostFault::Kind::error_number) return Answer::short_count;
    switch (fault.error_number) {
        case EINTR:
            return Answer::goes_through;
        case EIO:
            return Answer::io_failure;
        case EROFS:
            // Opening on a read-only file system is refused like a read-only file.
            return call == DosCall::open ? Answer::access_denied : Answer::write_protected;
        case EACCES:
            return Answer::access_denied;
        case ENOSPC:
            if (call == DosCall::create) return Answer::no_directory_room;
            if (call == DosCall::write) return Answer::short_count;
            if (call == DosCall::truncate || call == DosCall::close) return Answer::disk_full;
            return Answer::other;
        case EMFILE:
            return Answer::no_free_handle;
        case EXDEV:
            return Answer::not_same_device;
        default:
            return Answer::other;
    }
}

/// One row of the expectations: the first row that matches a call, the operation it belongs to
/// (a part of its context; empty matches all) and the host's answer (none matches all) gives the
/// error; error::none is a normal end.
struct Expectation {
    DosCall call;
    const char* operation;
    std::optional<Answer> answer;
    ErrorCode error;
};

constexpr auto any = std::nullopt;

const std::vector<Expectation> expectations = {
    // Calls whose failure only takes a shortcut away: identities (the "already open" and "same
    // file" checks fall back on full names), the file-system question (asked again by the rename).
    {DosCall::identity, "", any, error::none},
    {DosCall::same_file_system, "", any, error::none},
    // Full names: a drive whose current directory the host cannot report.
    {DosCall::current_directory, "", any, error::device_unavailable},
    // A refused position request.
    {DosCall::seek, "", any, error::bad_record_number},
    // Critical conditions, whatever the call: the critical-error table.
    {DosCall::open, "", Answer::io_failure, error::device_io_error},
    {DosCall::create, "", Answer::io_failure, error::device_io_error},
    {DosCall::read, "", Answer::io_failure, error::device_io_error},
    {DosCall::write, "", Answer::io_failure, error::device_io_error},
    {DosCall::truncate, "", Answer::io_failure, error::device_io_error},
    {DosCall::close, "", Answer::io_failure, error::device_io_error},
    {DosCall::device_info, "", Answer::io_failure, error::device_io_error},
    {DosCall::find, "", Answer::io_failure, error::device_io_error},
    {DosCall::remove, "", Answer::io_failure, error::device_io_error},
    {DosCall::rename, "", Answer::io_failure, error::device_io_error},
    {DosCall::replace, "", Answer::io_failure, error::device_io_error},
    {DosCall::attributes, "", Answer::io_failure, error::device_io_error},
    {DosCall::create, "", Answer::write_protected, error::permission_denied},
    {DosCall::read, "", Answer::write_protected, error::permission_denied},
    {DosCall::write, "", Answer::write_protected, error::permission_denied},
    {DosCall::truncate, "", Answer::write_protected, error::permission_denied},
    {DosCall::close, "", Answer::write_protected, error::permission_denied},
    {DosCall::device_info, "", Answer::write_protected, error::permission_denied},
    {DosCall::find, "", Answer::write_protected, error::permission_denied},
    {DosCall::remove, "", Answer::write_protected, error::permission_denied},
    {DosCall::rename, "", Answer::write_protected, error::permission_denied},
    {DosCall::replace, "", Answer::write_protected, error::permission_denied},
    {DosCall::attributes, "", Answer::write_protected, error::permission_denied},
    // Opening, by mode: random access asks again for less; input takes the extended check.
    {DosCall::open, "open random", Answer::access_denied, error::none},
    {DosCall::open, "open random", any, error::path_file_access_error},
    {DosCall::open, "open input", Answer::access_denied, error::path_file_access_error},
    {DosCall::open, "open input", any, error::file_not_found},
    // Creation: no room for an entry is 67; refused access 75; otherwise 67 for output, 75 for
    // random access. The close of the creation's handle, before the file is opened again, counts
    // only with a critical condition.
    {DosCall::create, "", Answer::access_denied, error::path_file_access_error},
    {DosCall::create, "", Answer::no_directory_room, error::too_many_files},
    {DosCall::create, "open work file", any, error::too_many_files},
    {DosCall::create, "open random", any, error::path_file_access_error},
    {DosCall::close, "open random", any, error::none},
    // The device question at open.
    {DosCall::device_info, "", any, error::device_io_error},
    // Transfers: a short write-out, or no room found later, is a full disk; every other refusal
    // the extended check.
    {DosCall::write, "", Answer::short_count, error::disk_full},
    {DosCall::truncate, "", Answer::disk_full, error::disk_full},
    {DosCall::close, "", Answer::disk_full, error::disk_full},
    {DosCall::read, "", any, error::path_file_access_error},
    {DosCall::write, "", any, error::path_file_access_error},
    {DosCall::truncate, "", any, error::path_file_access_error},
    {DosCall::close, "", any, error::path_file_access_error},
    // Deletion and renaming, by their tables; the replacing rename asks first what the deletion
    // would answer (the attributes of the file it replaces), then answers as the rename, also for
    // a refusal of access by a file that its deletion would not refuse.
    {DosCall::remove, "", Answer::access_denied, error::path_file_access_error},
    {DosCall::remove, "", any, error::file_not_found},
    {DosCall::attributes, "", Answer::access_denied, error::path_file_access_error},
    {DosCall::attributes, "", any, error::file_not_found},
    {DosCall::replace, "", Answer::access_denied, error::file_already_exists},
    {DosCall::replace, "", Answer::not_same_device, error::rename_across_disks},
    {DosCall::replace, "", any, error::illegal_function_call},
    {DosCall::rename, "", Answer::access_denied, error::file_already_exists},
    {DosCall::rename, "", Answer::not_same_device, error::rename_across_disks},
    {DosCall::rename, "", any, error::illegal_function_call},
};

/// The error the tables give for `fault` at a call made in `context`; `first_search` tells a
/// directory search's first answer from the next ones (after which a failure ends the search).
ErrorCode expected_error(DosCall call, const std::string& context, const HostFault& fault,
                         bool first_search) {
    const Answer answer = answer_to(call, fault);
    // An interrupted call is the host's to retry.
    if (answer == Answer::goes_through) return error::none;
    if (call == DosCall::find) {
        if (answer == Answer::io_failure) return error::device_io_error;
        if (answer == Answer::write_protected) return error::permission_denied;
        // No first match is 53; a failing next answer ends the search like the last one.
        return first_search ? error::file_not_found : error::none;
    }
    for (const auto& row : expectations) {
        if (row.call != call) continue;
        if (context.find(row.operation) == std::string::npos) continue;
        if (row.answer && *row.answer != answer) continue;
        return row.error;
    }
    ADD_FAILURE() << "no expectation for " << fakes::name_of(call) << " in " << context;
    return error::none;
}

/// The faults that can meet a call of this kind.
std::vector<HostFault> faults_of(DosCall call) {
    std::vector<HostFault> faults;
    for (const int number : {EIO, ENOSPC, EACCES, EROFS, EMFILE, EINTR}) {
        faults.push_back(HostFault::of_errno(number));
    }
    if (call == DosCall::rename || call == DosCall::replace) {
        faults.push_back(HostFault::of_errno(EXDEV));
    }
    if (call == DosCall::write) {
        faults.push_back(HostFault::short_write());
        faults.push_back(HostFault::zero_write());
    }
    return faults;
}

// ---------------------------------------------------------------------------------------------
// The matrix.

struct Point {
    const char* label;
    int nth;
};

/// The first, a middle and the last occurrence among `count`, each once.
std::vector<Point> points_of(int count) {
    std::vector<Point> points;
    for (const Point point :
         {Point{"first", 1}, Point{"middle", (count + 1) / 2}, Point{"last", count}}) {
        bool taken = false;
        for (const auto& earlier : points) taken = taken || earlier.nth == point.nth;
        if (!taken) points.push_back(point);
    }
    return points;
}

/// The context of the `nth` call of `call` in a recording, and whether it is the first of its
/// kind in its operation.
std::pair<std::string, bool> context_of(const Conversion& recording, DosCall call, int nth) {
    int seen = 0;
    for (std::size_t i = 0; i < recording.calls.size(); ++i) {
        if (recording.calls[i] != call || ++seen != nth) continue;
        bool first = true;
        for (std::size_t j = i; j-- > 0 && recording.contexts[j] == recording.contexts[i];) {
            first = first && recording.calls[j] != call;
        }
        return {recording.contexts[i], first};
    }
    return {"", true};
}

struct Cell {
    std::string outcome;  ///< "ok", the error number, and what broke
    bool sound = true;
};

std::string outcome_text(const std::optional<ErrorCode>& error) {
    return error ? std::to_string(*error) : std::string("ok");
}

TEST(FaultMatrix, NoHostFaultLosesAFileOrLeavesAChannelOpen) {
    // Rows: call, fault, point; columns: the scenarios.
    std::map<std::string, std::map<std::string, Cell>> matrix;
    std::vector<std::string> row_order;
    int rows_run = 0;
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.name());
        const Conversion recording = convert(scenario, std::nullopt);
        ASSERT_EQ(recording.error, std::nullopt);
        ASSERT_TRUE(broken_guarantees(scenario, recording).empty());
        std::vector<DosCall> kinds;
        for (const DosCall call : recording.calls) {
            if (std::find(kinds.begin(), kinds.end(), call) == kinds.end()) kinds.push_back(call);
        }
        std::sort(kinds.begin(), kinds.end());
        for (const DosCall call : kinds) {
            const int count =
                static_cast<int>(std::count(recording.calls.begin(), recording.calls.end(), call));
            for (const HostFault& fault : faults_of(call)) {
                for (const Point& point : points_of(count)) {
                    const auto [context, first] = context_of(recording, call, point.nth);
                    std::ostringstream row;
                    row << fakes::name_of(call) << " | " << fault.name() << " | " << point.label;
                    const std::string key = row.str();
                    if (std::find(row_order.begin(), row_order.end(), key) == row_order.end()) {
                        row_order.push_back(key);
                    }
                    const Conversion run = convert(scenario, Injection{call, point.nth, fault});
                    ++rows_run;
                    const ErrorCode expected = expected_error(call, context, fault, first);
                    const std::optional<ErrorCode> wanted =
                        expected == error::none ? std::nullopt : std::optional(expected);
                    std::vector<std::string> broken = broken_guarantees(scenario, run);
                    if (run.error != wanted) {
                        broken.push_back("expected " + outcome_text(wanted));
                    }
                    Cell cell{outcome_text(run.error), broken.empty()};
                    for (const auto& what : broken) cell.outcome += "; " + what;
                    EXPECT_TRUE(broken.empty()) << key << " (call " << point.nth << " of " << count
                                                << ", " << context << "): " << cell.outcome;
                    matrix[key][scenario.name()] = cell;
                }
            }
        }
    }
    std::cout << rows_run << " faulted conversions\n";
    if (const char* path = std::getenv("ZENTU_FAULT_MATRIX"); path != nullptr && *path != '\0') {
        std::ofstream out(path);
        out << "| call | fault | point |";
        for (const auto& scenario : scenarios) out << " " << scenario.name() << " |";
        out << "\n|---|---|---|";
        for (std::size_t i = 0; i < scenarios.size(); ++i) out << "---|";
        out << "\n";
        for (const auto& key : row_order) {
            out << "| " << key << " |";
            for (const auto& scenario : scenarios) {
                const auto found = matrix[key].find(scenario.name());
                if (found == matrix[key].end()) {
                    out << " - |";
                } else {
                    out << " " << (found->second.sound ? "" : "**FAIL** ") << found->second.outcome
                        << " |";
                }
            }
            out << "\n";
        }
    }
}

}  // namespace
}  // namespace zentu::dialogue_test
