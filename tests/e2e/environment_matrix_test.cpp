// The real program under each hostile process environment, one row each: a working directory
// taken away, umasks, every catchable ending signal at the input prompt, at the menu and in the
// middle of a long conversion, ending signals ignored from the start, resource limits, files that
// only another user may write, printer commands that misbehave. Runs are scripted (redirected
// standard input and output) and, where the terminal is concerned, on a pseudo-terminal. Each row
// checks the exit status (an exit of the program's own, never an end by a signal), the last text,
// the terminal given back, the input unchanged, the new name holding its old content or the
// complete converted text, no file created outside the working directory and no process of the
// run left. With ZENTU_ENVIRONMENT_MATRIX set to a path, the matrix is written there as a
// markdown table.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dialogue_steps.hpp"
#include "dialogue_texts.hpp"
#include "support/page_rule_text.hpp"
#include "zentu_run.hpp"

namespace zentu::e2e {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// The rows.

enum class Mode { scripted, terminal };

/// Where the files of a run lie and what is done to the working directory.
enum class Place {
    usual,              ///< in.txt and the old out.txt in the working directory
    work_deleted,       ///< the directory removed once the program is in it; in.txt beside it
    work_unreadable,    ///< the directory set to mode 000 once the program is in it
    parent_unreadable,  ///< the directory's parent set to mode 000 once the program is in it
    work_read_only,     ///< the directory set to mode 555 before the program starts
    files_read_only,    ///< in.txt and out.txt owned by someone else (root) or mode 444
};

/// Where the run stands when the row's signal is sent.
enum class Stage { none, prompt, menu, conversion };

/// What the new name must hold afterwards.
enum class Target {
    old,        ///< its old content
    converted,  ///< the complete converted text, with the mode the rules give
    either,     ///< one or the other
    absent,     ///< no file, as before
};

struct Row {
    std::string environment = {};
    std::string road = {};
    Mode mode = Mode::scripted;
    Place place = Place::usual;
    ChildConditions conditions = {};
    std::vector<int> ignored_signals = {};  ///< ignored when the program starts
    Environment variables = {};
    std::vector<std::string> arguments = {};
    /// What is typed, in one go or up to the stage; "@" stands for the parent directory.
    std::string typed = "in.txt\rout.txt\rS";
    Stage stage = Stage::none;
    int signal_number = 0;
    bool signal_ignored = false;  ///< the program goes on after the signal
    std::size_t input_bytes = 0;  ///< 0: a short text
    bool target_exists = true;
    // What the rules give.
    int exit_status = 0;
    std::string last_text = {};  ///< a regular expression searched in the last three lines
    Target target = Target::converted;
    std::string errors = {};  ///< a regular expression for all of standard error (scripted)
    /// Why the row cannot run here, found when the row runs; empty when it can.
    std::function<std::string()> cannot_run = [] { return std::string(); };
};

using texts::literally;

/// Whether `pattern` matches somewhere in `text`, ^ and $ at each line's start and end.
bool found_in(const std::string& text, const std::string& pattern) {
    return std::regex_search(text,
                             std::regex(pattern, std::regex::ECMAScript | std::regex::multiline));
}

std::string report_of(std::string_view message) {
    return literally(message) + std::string(texts::location);
}

/// A line of the prompts and texts, as the last text shows it (trailing spaces gone).
std::string shown(std::string_view text) {
    const auto end = text.find_last_not_of(' ');
    return literally(text.substr(0, end + 1)) + "$";
}

const std::string goodbye = shown(texts::goodbye);
const std::string at_prompt = shown(texts::input_prompt);
const std::string at_menu = shown(texts::menu);
/// A signal that lands in a long conversion ends it at once or once it is done.
const std::string in_conversion =
    shown(texts::progress_end) + "|" + shown(texts::completed) + "|" + goodbye;

constexpr std::size_t big_input_bytes = 32u << 20;

struct NamedSignal {
    int number;
    const char* name;
};

const NamedSignal ending_signals[] = {
    {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"}, {SIGTERM, "SIGTERM"},
    {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"}, {SIGVTALRM, "SIGVTALRM"},
    {SIGPROF, "SIGPROF"}, {SIGXCPU, "SIGXCPU"}, {SIGPWR, "SIGPWR"},   {SIGSTKFLT, "SIGSTKFLT"},
};

std::string mode_name(Mode mode) {
    return mode == Mode::scripted ? "scripted" : "terminal";
}

bool as_root() {
    return geteuid() == 0;
}

/// An address-space limit cannot hold a build whose sanitizer reserves terabytes of shadow.
std::string address_space_limit_refused() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return "a sanitizer's shadow memory needs more address space than the limit leaves";
#else
    return {};
#endif
}

/// A sanitizer's runtime opens descriptors of its own (it tests memory through a pipe), so a
/// descriptor limit leaves it too few.
std::string descriptor_limit_refused() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return "a sanitizer's runtime needs descriptors beyond those the limit leaves";
#else
    return {};
#endif
}

std::vector<Row> make_rows() {
    std::vector<Row> rows;
    const auto add = [&](Row row) { rows.push_back(std::move(row)); };

    // The working directory taken away: a name that needs it is "Device unavailable", and nothing
    // is written anywhere else.
    const std::string unavailable = report_of("Device unavailable");
    add({.environment = "working directory deleted",
         .road = "relative input name",
         .place = Place::work_deleted,
         .exit_status = 0,
         .last_text = unavailable,
         .target = Target::absent});
    add({.environment = "working directory deleted",
         .road = "absolute input, relative new name",
         .place = Place::work_deleted,
         .typed = "@/in.txt\rout.txt\rS",
         .exit_status = 0,
         .last_text = unavailable,
         .target = Target::absent});
    add({.environment = "working directory mode 000",
         .road = "relative input name",
         .place = Place::work_unreadable,
         .exit_status = 0,
         .last_text = unavailable,
         .target = Target::old});
    add({.environment = "working directory mode 000",
         .road = "absolute input, relative new name",
         .place = Place::work_unreadable,
         .typed = "@/in.txt\rout.txt\rS",
         .exit_status = 0,
         .last_text = unavailable,
         .target = Target::old});
    // The directory itself stays reachable by relative names: nothing is missing.
    add({.environment = "parent directory mode 000",
         .road = "S conversion",
         .place = Place::parent_unreadable,
         .exit_status = 0,
         .last_text = goodbye});
    // The work file cannot be created: refused for access, not for room.
    add({.environment = "working directory read-only (555)",
         .road = "S conversion",
         .place = Place::work_read_only,
         .exit_status = 0,
         .last_text = report_of("Path/File access error"),
         .target = Target::old});

    // A umask changes nothing but the converted file's mode.
    for (const unsigned mask : {0000u, 0022u, 0077u, 0222u, 0277u}) {
        std::ostringstream name;
        name << "umask " << std::oct << std::setfill('0') << std::setw(3) << mask;
        for (const bool exists : {true, false}) {
            Row row{.environment = name.str(),
                    .road = exists ? "S conversion over out.txt (666)" : "S conversion, new file",
                    .target_exists = exists,
                    .exit_status = 0,
                    .last_text = goodbye};
            row.conditions.umask = static_cast<mode_t>(mask);
            add(std::move(row));
        }
    }

    // Every catchable signal whose default ends a process: the orderly end, 128 + the signal.
    for (const Mode mode : {Mode::scripted, Mode::terminal}) {
        for (const auto& [number, name] : ending_signals) {
            add({.environment = name,
                 .road = "at the input prompt",
                 .mode = mode,
                 .stage = Stage::prompt,
                 .signal_number = number,
                 .exit_status = 128 + number,
                 .last_text = at_prompt,
                 .target = Target::old});
            add({.environment = name,
                 .road = "at the menu",
                 .mode = mode,
                 .stage = Stage::menu,
                 .signal_number = number,
                 .exit_status = 128 + number,
                 .last_text = at_menu,
                 .target = Target::old});
            add({.environment = name,
                 .road = "mid-conversion",
                 .mode = mode,
                 .stage = Stage::conversion,
                 .signal_number = number,
                 .input_bytes = big_input_bytes,
                 .exit_status = 128 + number,
                 .last_text = in_conversion,
                 .target = Target::either});
        }
    }

    // Ignored when the program starts, they stay ignored: the run goes on to its end.
    for (const Mode mode : {Mode::scripted, Mode::terminal}) {
        for (const auto& [number, name] : ending_signals) {
            if (number != SIGHUP && number != SIGINT && number != SIGQUIT && number != SIGTERM)
                continue;
            Row row{.environment = std::string(name) + " ignored at start",
                    .road = "sent at the menu, then S",
                    .mode = mode,
                    .stage = Stage::menu,
                    .signal_number = number,
                    .signal_ignored = true,
                    .exit_status = 0,
                    .last_text = goodbye};
            row.ignored_signals = {number};
            add(std::move(row));
        }
    }

    // Resource limits.
    for (const Mode mode : {Mode::scripted, Mode::terminal}) {
        Row file_size{.environment = "RLIMIT_FSIZE 50 KiB",
                      .road = "S conversion of 200 KiB",
                      .mode = mode,
                      .input_bytes = 200u << 10,
                      .exit_status = 0,
                      .last_text = report_of("Disk full"),
                      .target = Target::old};
        file_size.conditions.limits = {{RLIMIT_FSIZE, 50u << 10}};
        add(std::move(file_size));

        // The dynamic loader needs a descriptor of its own to map the libraries: with only the
        // three standard streams the program never starts.
        Row three{.environment = "RLIMIT_NOFILE 3",
                  .road = "S conversion",
                  .mode = mode,
                  .exit_status = 127,
                  .last_text = mode == Mode::scripted ? "^$" : "loading shared",
                  .target = Target::old,
                  .errors = "error while loading shared libraries"};
        three.conditions.limits = {{RLIMIT_NOFILE, 3}};
        add(std::move(three));
        // The standard streams and the wake pipe take five: the probe finds no free handle, a
        // random-mode failure not named otherwise.
        Row five{.environment = "RLIMIT_NOFILE 5",
                 .road = "S conversion",
                 .mode = mode,
                 .exit_status = 0,
                 .last_text = report_of("Path/File access error"),
                 .target = Target::old,
                 .cannot_run = descriptor_limit_refused};
        five.conditions.limits = {{RLIMIT_NOFILE, 5}};
        add(std::move(five));
        // One more lets the probe and the input's channel open, not the work file: a creation
        // for writing that fails otherwise than for access or room.
        Row six{.environment = "RLIMIT_NOFILE 6",
                .road = "S conversion",
                .mode = mode,
                .exit_status = 0,
                .last_text = report_of("Too many files"),
                .target = Target::old,
                .cannot_run = descriptor_limit_refused};
        six.conditions.limits = {{RLIMIT_NOFILE, 6}};
        add(std::move(six));
        Row eight{.environment = "RLIMIT_NOFILE 8",
                  .road = "S conversion",
                  .mode = mode,
                  .exit_status = 0,
                  .last_text = goodbye,
                  .cannot_run = descriptor_limit_refused};
        eight.conditions.limits = {{RLIMIT_NOFILE, 8}};
        add(std::move(eight));

        // Too little memory for the start-up's own needs: "Out of memory", without a location.
        for (const std::uint64_t mebibytes : {6u, 12u}) {
            Row memory{.environment = "RLIMIT_AS " + std::to_string(mebibytes) + " MiB",
                       .road = "S conversion",
                       .mode = mode,
                       .exit_status = 0,
                       .last_text = "^Out of memory$",
                       .target = Target::old,
                       .cannot_run = address_space_limit_refused};
            memory.conditions.limits = {{RLIMIT_AS, mebibytes << 20}};
            add(std::move(memory));
        }
    }

    // The input and the old target may only be read: the probe takes the input read-only, and
    // the target replacement refuses to delete a read-only file before anything is lost.
    add({.environment = "in.txt and out.txt only root may write",
         .road = "S conversion",
         .place = Place::files_read_only,
         .exit_status = 0,
         .last_text = report_of("Path/File access error"),
         .target = Target::old});

    // Printer commands: ended and reaped on every road, their complaints kept for standard error.
    struct Printer {
        const char* name;
        const char* command;
        std::string last_text;
        std::string errors = {};
    };
    const std::string gave_up = report_of("Device timeout") + "|" + report_of("Device I/O error");
    const Printer printers[] = {
        {"never reads", "|exec sleep 600", gave_up},
        {"reads, never ends", "|cat >/dev/null; exec sleep 600", gave_up},
        {"never ends, deaf to SIGTERM", "|trap '' TERM; cat >/dev/null; exec sleep 600", gave_up},
        {"leaves a process behind", "|sleep 600 & cat >/dev/null", goodbye},
        {"dies at once", "|exit 3", report_of("Device I/O error")},
        {"killed at once", "|kill -KILL $$", report_of("Device I/O error")},
        {"writes to standard error", "|cat >/dev/null; echo paper jam >&2", goodbye,
         "^paper jam\n$"},
        {"writes to standard error and fails", "|cat >/dev/null; echo no toner >&2; exit 1",
         report_of("Device I/O error"), "^no toner\n$"},
    };
    for (const auto& printer : printers) {
        add({.environment = std::string("ZENTU_LPT1='") + printer.command + "'",
             .road = std::string("FF, the command ") + printer.name,
             .variables = {{"ZENTU_LPT1", printer.command}},
             .arguments = {"FF"},
             .typed = "",
             .exit_status = 0,
             .last_text = printer.last_text,
             .target = Target::old,
             .errors = printer.errors});
    }
    add({.environment = "ZENTU_LPT1='|cat >/dev/null; echo paper jam >&2'",
         .road = "FF, the command writes to standard error",
         .mode = Mode::terminal,
         .variables = {{"ZENTU_LPT1", "|cat >/dev/null; echo paper jam >&2"}},
         .arguments = {"FF"},
         .typed = "",
         .exit_status = 0,
         .last_text = "^paper jam$",
         .target = Target::old});
    return rows;
}

const std::vector<Row>& rows() {
    static const std::vector<Row> all = make_rows();
    return all;
}

// ---------------------------------------------------------------------------------------------
// The files of a run and what is checked of them.

/// The bytes of `path`; empty when it cannot be read.
std::string contents_of(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& bytes, mode_t mode) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file || chmod(path.c_str(), mode) != 0) throw std::runtime_error("cannot write " + path);
}

std::optional<struct stat> status_of(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return std::nullopt;
    return status;
}

/// Lines of text with spaces, long enough for the page rule to break pages.
std::string input_text(std::size_t bytes) {
    const std::string line = "  a line of the input text,  with   spaces to pack\r\n";
    std::string text;
    text.reserve(std::max<std::size_t>(bytes, 200 * line.size()) + line.size());
    while (text.size() < std::max<std::size_t>(bytes, 200 * line.size())) text += line;
    return text;
}

const std::string old_target = "the old target\r\n";
constexpr mode_t input_mode = 0664;
constexpr mode_t old_target_mode = 0666;

/// The process umask of the test, which a child keeps unless its row sets one.
mode_t own_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

/// Entries below `root`, as paths relative to it, without the working directory's.
std::set<std::string> entries_below(const std::string& root, const std::string& work) {
    std::set<std::string> names;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        if (it->path() == work) {
            it.disable_recursion_pending();
            continue;
        }
        names.insert(fs::relative(it->path(), root).string());
    }
    return names;
}

/// The sentinel parent, the working directory within it, and the files of the row.
struct RunFiles {
    WorkDir parent;
    std::string work = parent.path() + "/work";
    std::string input_path;
    std::string target_path = work + "/out.txt";
    std::string input;
    mode_t input_mode_found = 0;
    std::set<std::string> outside_before;
    bool root_work_file_before = false;

    explicit RunFiles(const Row& row) {
        if (mkdir(work.c_str(), 0700) != 0) throw std::runtime_error("mkdir failed");
        const bool outside = row.place == Place::work_deleted || row.typed.starts_with("@");
        input_path = (outside ? parent.path() : work) + "/in.txt";
        input = input_text(row.input_bytes);
        const bool read_only = row.place == Place::files_read_only;
        write_file(input_path, input, read_only ? 0444 : input_mode);
        if (row.target_exists && row.place != Place::work_deleted)
            write_file(target_path, old_target, read_only ? 0444 : old_target_mode);
        if (row.place == Place::work_unreadable && outside)
            write_file(work + "/in.txt", input, input_mode);
        if (as_root() && dropped(row)) {
            // The unprivileged user owns the directories; the read-only files stay root's.
            for (const auto& path : {parent.path(), work})
                if (chown(path.c_str(), 65534, 65534) != 0) throw std::runtime_error("chown");
            if (!read_only) {
                for (const auto& entry : fs::recursive_directory_iterator(parent.path()))
                    if (lchown(entry.path().c_str(), 65534, 65534) != 0)
                        throw std::runtime_error("chown");
            }
        }
        if (row.place == Place::work_read_only) chmod(work.c_str(), 0555);
        input_mode_found = status_of(input_path)->st_mode & 07777;
        outside_before = entries_below(parent.path(), work);
        root_work_file_before = status_of("/doc.tmp").has_value();
    }
    ~RunFiles() { reach_again(); }

    /// The directories as the test made them, for the checks and the removal: a test run by an
    /// ordinary user reads nothing below a directory of mode 000.
    void reach_again() const {
        chmod(parent.path().c_str(), 0700);
        chmod(work.c_str(), 0700);
    }

    /// Whether the row needs an unprivileged child: modes mean nothing to root.
    static bool dropped(const Row& row) {
        return row.place == Place::work_unreadable || row.place == Place::parent_unreadable ||
               row.place == Place::work_read_only || row.place == Place::files_read_only;
    }

    /// The row's typed text with the parent's path for "@".
    std::string typed(const std::string& text) const {
        return std::regex_replace(text, std::regex("@"), parent.path());
    }
};

/// What the child is started under: the row's conditions, an unprivileged identity where modes
/// must count, and the working directory taken away once the child is in it.
ChildConditions conditions_of(const Row& row, const RunFiles& files) {
    ChildConditions conditions = row.conditions;
    conditions.standard_streams_only = true;
    if (as_root() && RunFiles::dropped(row)) {
        conditions.user = 65534;
        conditions.group = 65534;
    }
    const std::string work = files.work;
    const std::string parent = files.parent.path();
    if (row.place == Place::work_deleted) conditions.before_exec = [work] { rmdir(work.c_str()); };
    if (row.place == Place::work_unreadable)
        conditions.before_exec = [work] { chmod(work.c_str(), 0); };
    if (row.place == Place::parent_unreadable)
        conditions.before_exec = [parent] { chmod(parent.c_str(), 0); };
    return conditions;
}

// ---------------------------------------------------------------------------------------------
// The processes of a run.

/// Makes the test the reaper of the run's orphans while it lives, so that a process the program
/// leaves behind is found even when it left the program's session.
class OrphanReaper {
public:
    OrphanReaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~OrphanReaper() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
    OrphanReaper(const OrphanReaper&) = delete;
    OrphanReaper& operator=(const OrphanReaper&) = delete;

    /// The processes still running in `session` or orphaned to the test, each as "pid (name)",
    /// after a short grace for those already ended but not yet gone; all of them killed, and the
    /// test's orphans reaped.
    static std::vector<std::string> take_left(pid_t session) {
        if (running_in(session, false).empty()) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return running_in(session, true);
    }

private:
    static std::vector<std::string> running_in(pid_t session, bool take) {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            // A process that ends while its line is read fails the read (ESRCH): getline takes
            // that as the stream's failure, where a plain buffer iterator would throw.
            std::ifstream file(entry.path() / "stat");
            std::string text;
            std::getline(file, text);
            const auto name_end = text.rfind(')');
            if (name_end == std::string::npos) continue;
            std::istringstream fields(text.substr(name_end + 2));
            char state = 0;
            pid_t parent = 0, group = 0, its_session = 0;
            fields >> state >> parent >> group >> its_session;
            const pid_t pid = static_cast<pid_t>(std::stol(name));
            if (its_session != session && parent != getpid()) continue;
            if (state != 'Z') {
                const auto name_start = text.find('(');
                left.push_back(name + " " + text.substr(name_start, name_end - name_start + 1));
                if (take) kill(pid, SIGKILL);
            }
            if (take && parent == getpid()) waitpid(pid, nullptr, 0);
        }
        return left;
    }
};

// ---------------------------------------------------------------------------------------------
// Driving a run.

/// The last three lines of text that are not blank, trailing spaces gone, joined by newlines.
std::string last_lines(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (auto line : lines) {
        line.erase(line.find_last_not_of(' ') + 1);
        if (!line.empty()) kept.push_back(line);
    }
    std::string text;
    for (std::size_t i = kept.size() > 3 ? kept.size() - 3 : 0; i < kept.size(); ++i)
        text += (text.empty() ? "" : "\n") + kept[i];
    return text;
}

std::vector<std::string> split_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (const char c : bytes) {
        if (c == '\n' || c == '\r') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    lines.push_back(line);
    return lines;
}

struct RunResult {
    int status = timed_out_status;
    std::string last_text;
    std::string errors;
    std::string terminal_changed;  ///< empty when given back; unset for scripted runs
    std::vector<std::string> left;
    bool killed_by_signal = false;  ///< ended by a signal, not by an exit of its own
    bool stage_reached = true;
};

/// Waits up to the bound for `done`, looking every millisecond; false when `running` turns
/// false first or the bound passes.
bool wait_for(const std::function<bool()>& done, const std::function<bool()>& running) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_bound_ms);
    while (!done()) {
        if (!running() || std::chrono::steady_clock::now() > deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/// Writes to the run's input pipe; a run that has ended meanwhile is no failure of the test.
void feed(int fd, std::string_view bytes) {
    sigset_t pipe_signal, found;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &found);
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    const timespec no_wait{};
    sigtimedwait(&pipe_signal, nullptr, &no_wait);
    pthread_sigmask(SIG_SETMASK, &found, nullptr);
}

/// What is typed up to the row's stage, and what follows it.
std::pair<std::string, std::string> typed_parts(const Row& row, const std::string& typed) {
    if (row.stage == Stage::none || row.stage == Stage::conversion) return {typed, ""};
    if (row.stage == Stage::prompt) return {"", typed};
    const auto menu = typed.rfind('\r') + 1;
    return {typed.substr(0, menu), typed.substr(menu)};
}

bool work_file_grows(const RunFiles& files) {
    const auto status = status_of(files.work + "/doc.tmp");
    return status && status->st_size > 0;
}

RunResult run_scripted_row(const Row& row, const RunFiles& files) {
    const TempFile output;
    const TempFile errors;
    const auto [before, after] = typed_parts(row, files.typed(row.typed));
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

    ChildLaunch launch;
    launch.arguments = {ZENTU_PATH};
    launch.arguments.insert(launch.arguments.end(), row.arguments.begin(), row.arguments.end());
    launch.environment = scripted_environment(row.variables);
    launch.working_directory = files.work;
    launch.session = ChildSession::own;
    launch.input = ChildStream::descriptor(ends[0]);
    launch.output = ChildStream::file(output.path());
    launch.errors = ChildStream::file(errors.path());
    launch.conditions = conditions_of(row, files);
    launch.ignored_signals = row.ignored_signals;

    RunResult result;
    const OrphanReaper reaper;
    {
        ChildProcess child(launch);
        close(ends[0]);
        const auto running = [&] { return !child.ended(); };
        const auto printed = [&](std::string_view text) {
            return [&output, text] { return output.contents().find(text) != std::string::npos; };
        };
        feed(ends[1], before);
        if (row.stage == Stage::none) close(ends[1]);
        if (row.stage != Stage::none) {
            if (row.stage == Stage::prompt)
                result.stage_reached = wait_for(printed(texts::input_prompt), running);
            if (row.stage == Stage::menu)
                result.stage_reached = wait_for(printed(texts::menu), running);
            if (row.stage == Stage::conversion)
                result.stage_reached = wait_for([&] { return work_file_grows(files); }, running);
            if (row.stage != Stage::conversion && result.stage_reached)
                result.stage_reached =
                    wait_for([&] { return waits_for_input(child.pid()); }, running);
            if (result.stage_reached) kill(child.pid(), row.signal_number);
            if (row.signal_ignored) feed(ends[1], after);
            close(ends[1]);
        }
        result.status = wait_for_child(child, wait_bound_ms);
        result.killed_by_signal = child.killed_by_signal();
        result.left = OrphanReaper::take_left(child.pid());
    }
    result.last_text = last_lines(split_lines(output.contents()));
    result.errors = errors.contents();
    return result;
}

RunResult run_terminal_row(const Row& row, const RunFiles& files) {
    PtyScreen terminal;
    terminal.set_conditions(conditions_of(row, files));
    terminal.set_ignored_signals(row.ignored_signals);
    terminal.answer_prompt(std::string(texts::any_key), " ");
    const termios before = terminal.settings();
    ChildSpec child = zentu_child(files.parent, row.variables, row.arguments);
    child.working_directory = files.work;

    RunResult result;
    const OrphanReaper reaper;
    terminal.start(child);
    const auto shows = [&](std::string_view text) {
        // The screen's rows end without their trailing spaces.
        text = text.substr(0, text.find_last_not_of(' ') + 1);
        return terminal.wait_until([text](const PtyScreen& screen) {
            return screen.dump().find(text) != std::string::npos;
        });
    };
    // Each line once its prompt waits for it, the menu's key once the menu waits.
    const std::string typed = files.typed(row.typed);
    const std::vector<std::pair<std::string_view, std::optional<Stage>>> steps = {
        {texts::input_prompt, Stage::prompt},
        {texts::new_name_prompt, std::nullopt},
        {texts::menu, Stage::menu},
    };
    std::size_t at = 0;
    for (const auto& [prompt, stage] : steps) {
        if (at >= typed.size()) break;
        if (!shows(prompt) || !terminal.wait_until_polling()) {
            result.stage_reached = row.stage == Stage::none;
            break;
        }
        if (row.stage == stage) {
            terminal.send_signal(row.signal_number);
            if (!row.signal_ignored) break;
        }
        const auto end = typed.find('\r', at);
        const auto next = end == std::string::npos ? typed.size() : end + 1;
        terminal.send_keys(typed.substr(at, next - at));
        at = next;
    }
    if (row.stage == Stage::conversion) {
        // The conversion writes nothing to the terminal: its work file is looked at every
        // millisecond, so that the signal lands while it copies.
        result.stage_reached =
            wait_for([&] { return work_file_grows(files); },
                     [&] {
                         // Whatever the terminal is sent meanwhile is passed on.
                         terminal.wait_until([](const PtyScreen&) { return false; }, 1);
                         return terminal.running();
                     });
        if (result.stage_reached) terminal.send_signal(row.signal_number);
    }
    result.status = terminal.wait_for_exit();
    result.killed_by_signal = terminal.child_killed_by_signal();
    std::vector<std::string> lines;
    for (int r = 1; r <= terminal.rows(); ++r) lines.push_back(terminal.row_text(r));
    result.last_text = last_lines(lines);
    result.terminal_changed = terminal_left_changed(terminal, before);
    result.left = OrphanReaper::take_left(terminal.child_pid());
    return result;
}

// ---------------------------------------------------------------------------------------------
// Judging a run.

/// One line of the matrix: the cells, and what broke the rules.
struct MatrixLine {
    std::string environment;
    std::string road;
    std::string exit_status;
    std::string last_text;
    std::string terminal;
    std::string input;
    std::string new_name;
    std::string outside;
    std::string children;
    std::vector<std::string> broken;  ///< empty when the row keeps the rules
};

std::vector<MatrixLine>& matrix() {
    static std::vector<MatrixLine> lines;
    return lines;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : std::string(separator)) + part;
    return text;
}

std::string octal(mode_t mode) {
    std::ostringstream text;
    text << std::oct << std::setfill('0') << std::setw(4) << mode;
    return text.str();
}

MatrixLine judge(const Row& row, const RunFiles& files, const RunResult& run) {
    MatrixLine line;
    line.environment = row.environment;
    line.road = mode_name(row.mode) + ": " + row.road;
    const auto broken = [&](std::string what) { line.broken.push_back(std::move(what)); };
    if (!run.stage_reached) broken("the run ended before the signal could be sent");

    line.exit_status = std::to_string(run.status);
    if (run.killed_by_signal) {
        line.exit_status += " (killed by signal " + std::to_string(run.status - 128) + ")";
        broken("ended by a signal, not by an orderly end");
    }
    if (run.status != row.exit_status)
        broken("exit status, wanted " + std::to_string(row.exit_status));

    line.last_text = run.last_text;
    if (!found_in(run.last_text, row.last_text))
        broken("last text, wanted /" + row.last_text + "/");
    if (row.mode == Mode::scripted &&
        !(row.errors.empty() ? run.errors.empty() : found_in(run.errors, row.errors)))
        broken("standard error " + testing::PrintToString(run.errors));

    if (row.mode == Mode::terminal) {
        line.terminal = run.terminal_changed.empty() ? "yes" : "no: " + run.terminal_changed;
        if (!run.terminal_changed.empty()) broken("terminal not given back");
    } else {
        line.terminal = "-";
    }

    const auto input_status = status_of(files.input_path);
    const bool input_kept = input_status &&
                            (input_status->st_mode & 07777) == files.input_mode_found &&
                            contents_of(files.input_path) == files.input;
    line.input = input_kept ? "yes" : "no";
    if (!input_kept) broken("input changed");

    const mode_t mask = row.conditions.umask.value_or(own_umask());
    mode_t wanted_mode = (files.input_mode_found & ~mask & 0777) | 0600;
    if (row.target_exists) wanted_mode &= old_target_mode;
    const auto target_status = status_of(files.target_path);
    const std::string target = target_status ? contents_of(files.target_path) : std::string();
    const bool converted = target_status && target == fakes::page_rule_text(files.input, false);
    const bool old = target_status && target == old_target;
    if (!target_status) {
        line.new_name = "absent";
    } else if (converted) {
        line.new_name = "converted, mode " + octal(target_status->st_mode & 07777);
    } else {
        line.new_name = old ? "old" : "**other** (" + std::to_string(target.size()) + " bytes)";
    }
    const bool mode_right = converted && (target_status->st_mode & 07777) == wanted_mode;
    const bool target_right = row.target == Target::absent ? !target_status.has_value()
                              : row.target == Target::old  ? old
                              : row.target == Target::converted
                                  ? mode_right
                                  : old || mode_right || (!row.target_exists && !target_status);
    if (!target_right)
        broken("new name, wanted " + std::string(row.target == Target::old ? "old"
                                                 : row.target == Target::converted
                                                     ? "converted, mode " + octal(wanted_mode)
                                                 : row.target == Target::absent
                                                     ? "absent"
                                                     : "old or converted"));

    std::vector<std::string> created;
    for (const auto& name : entries_below(files.parent.path(), files.work))
        if (!files.outside_before.contains(name)) created.push_back(name);
    if (!files.root_work_file_before && status_of("/doc.tmp")) created.push_back("/doc.tmp");
    line.outside = created.empty() ? "none" : joined(created, ", ");
    if (!created.empty()) broken("files created outside the working directory");

    line.children = run.left.empty() ? "none" : joined(run.left, ", ");
    if (!run.left.empty()) broken("processes left");
    return line;
}

void PrintTo(const Row& row, std::ostream* out) {
    *out << mode_name(row.mode) << ": " << row.environment << ", " << row.road;
}

class EnvironmentMatrix : public testing::TestWithParam<Row> {};

TEST_P(EnvironmentMatrix, NothingIsLost) {
    const Row& row = GetParam();
    if (const std::string reason = row.cannot_run(); !reason.empty()) GTEST_SKIP() << reason;
    const RunFiles files(row);
    const RunResult run =
        row.mode == Mode::scripted ? run_scripted_row(row, files) : run_terminal_row(row, files);
    files.reach_again();
    MatrixLine line = judge(row, files, run);
    EXPECT_TRUE(line.broken.empty())
        << row.environment << ", " << line.road << ": " << joined(line.broken, "; ")
        << "\nexit status " << line.exit_status << ", last text:\n"
        << line.last_text << "\nstandard error: " << testing::PrintToString(run.errors)
        << "\nnew name: " << line.new_name << "; outside: " << line.outside
        << "; left: " << line.children;
    matrix().push_back(std::move(line));
}

std::string test_name(const testing::TestParamInfo<Row>& info) {
    std::string name =
        mode_name(info.param.mode) + "_" + info.param.environment + "_" + info.param.road;
    std::string clean;
    for (const char c : name) {
        const bool word = std::isalnum(static_cast<unsigned char>(c)) != 0;
        if (word)
            clean += c;
        else if (!clean.empty() && clean.back() != '_')
            clean += '_';
    }
    while (!clean.empty() && clean.back() == '_') clean.pop_back();
    return clean;
}

INSTANTIATE_TEST_SUITE_P(, EnvironmentMatrix, testing::ValuesIn(rows()), test_name);

/// A markdown cell: no bar or line end of its own.
std::string cell(std::string text) {
    text = std::regex_replace(text, std::regex("\\|"), "\\|");
    return std::regex_replace(text, std::regex("\n"), " / ");
}

/// Writes the matrix of the rows that ran to ZENTU_ENVIRONMENT_MATRIX once all have run.
class MatrixWriter : public testing::Environment {
public:
    void TearDown() override {
        const char* path = std::getenv("ZENTU_ENVIRONMENT_MATRIX");
        if (path == nullptr || *path == '\0' || matrix().empty()) return;
        std::ofstream out(path);
        out << "| environment | road | exit status | last text | terminal restored | input "
               "unchanged | new name | outside files | children left | verdict |\n"
               "|---|---|---|---|---|---|---|---|---|---|\n";
        for (const auto& line : matrix()) {
            out << "| " << cell(line.environment) << " | " << cell(line.road) << " | "
                << line.exit_status << " | " << cell(line.last_text) << " | " << line.terminal
                << " | " << line.input << " | " << cell(line.new_name) << " | "
                << cell(line.outside) << " | " << cell(line.children) << " | "
                << (line.broken.empty() ? "kept" : "**FAIL**: " + cell(joined(line.broken, "; ")))
                << " |\n";
        }
    }
};

[[maybe_unused]] testing::Environment* const matrix_writer =
    testing::AddGlobalTestEnvironment(new MatrixWriter);

}  // namespace
}  // namespace zentu::e2e
