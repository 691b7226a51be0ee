// `zentu FF` through a real print queue: a private print scheduler on a local port with its own
// configuration, spool, logs and state, a raw queue, and `lp` as the printer command.

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pty_vterm.hpp"
#include "work_dir.hpp"
#include "zentu_run.hpp"

extern char** environ;

namespace zentu::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* scheduler_path = "/usr/sbin/cupsd";
constexpr const char* admin_path = "/usr/sbin/lpadmin";
constexpr const char* submit_path = "/usr/bin/lp";
/// The whole test, the scheduler's start included, ends well within this.
constexpr auto overall_limit = std::chrono::seconds(30);

/// A TCP socket listening on 127.0.0.1 at a port the kernel chose.
int listen_locally(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return fd;
}

/// A free port on 127.0.0.1 for the scheduler to listen on.
int free_port() {
    int port = 0;
    ::close(listen_locally(port));
    return port;
}

bool accepts_connections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

/// Starts `arguments` in the test's environment, its output and errors appended to `log_path`.
void start_logged(std::optional<ChildProcess>& child, const std::vector<std::string>& arguments,
                  const std::string& log_path) {
    const int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0) throw std::runtime_error("cannot open " + log_path);
    ChildLaunch launch;
    launch.arguments = arguments;
    launch.environment = environment_without([](std::string_view) { return false; });
    launch.output = ChildStream::descriptor(log);
    launch.errors = ChildStream::descriptor(log);
    try {
        child.emplace(launch);
    } catch (...) {
        ::close(log);
        throw;
    }
    ::close(log);
}

/// Runs `arguments` with its output into `log_path`; the exit status, or -1 when it did not end
/// before `deadline`.
int run_command(const std::vector<std::string>& arguments, const std::string& log_path,
                Clock::time_point deadline) {
    std::optional<ChildProcess> child;
    start_logged(child, arguments, log_path);
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return wait_for_child(*child, static_cast<int>(std::max<std::int64_t>(remaining.count(), 1)));
}

/// What one connection to a listening socket sends, up to its end: the printer at the far end of
/// the queue's AppSocket device.
class PrinterListener {
public:
    PrinterListener() : fd_(listen_locally(port_)) {}
    ~PrinterListener() { ::close(fd_); }
    PrinterListener(const PrinterListener&) = delete;
    PrinterListener& operator=(const PrinterListener&) = delete;

    int port() const { return port_; }

    /// Waits for one connection and takes its bytes until the sender closes it; false when the
    /// deadline passes first.
    bool receive_job(Clock::time_point deadline) {
        const int connection = accept_before(deadline);
        if (connection < 0) return false;
        bool ended = false;
        for (;;) {
            const auto remaining =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (remaining.count() <= 0) break;
            pollfd entry{connection, POLLIN, 0};
            if (::poll(&entry, 1, static_cast<int>(remaining.count())) <= 0) continue;
            char bytes[4096];
            const ssize_t got = ::read(connection, bytes, sizeof bytes);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ended = got == 0;
                break;
            }
            received_.append(bytes, static_cast<std::size_t>(got));
        }
        ::close(connection);
        return ended;
    }

    const std::string& received() const { return received_; }

private:
    int accept_before(Clock::time_point deadline) {
        for (;;) {
            const auto remaining =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (remaining.count() <= 0) return -1;
            pollfd entry{fd_, POLLIN, 0};
            if (::poll(&entry, 1, static_cast<int>(remaining.count())) <= 0) continue;
            const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) return connection;
        }
    }

    int port_ = 0;
    int fd_;
    std::string received_;
};

/// A print scheduler of the test's own: configuration, spool, logs and state in a temporary
/// directory, listening on 127.0.0.1 only, stopped again on every road out of the test.
class PrivateScheduler {
public:
    explicit PrivateScheduler(Clock::time_point deadline) : port_(free_port()) {
        // The scheduler runs its backends as an unprivileged user, who must reach the spool.
        ::chmod(directory_.path().c_str(), 0755);
        for (const char* name : {"spool", "spool/tmp", "state", "cache", "log", "config"})
            ::mkdir(directory_.path_of(name).c_str(), 0755);
        write_configuration();
        start();
        while (!accepts_connections(port_)) {
            if (scheduler_->ended())
                throw std::runtime_error("the scheduler ended at its start:\n" + log());
            if (Clock::now() > deadline)
                throw std::runtime_error("the scheduler did not listen in time:\n" + log());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    ~PrivateScheduler() {
        if (!scheduler_ || scheduler_->ended()) return;
        ::kill(scheduler_->pid(), SIGTERM);
        // One that does not stop in time is killed.
        if (!scheduler_->wait_for_end(stop_bound_ms)) scheduler_->kill_now();
    }

    PrivateScheduler(const PrivateScheduler&) = delete;
    PrivateScheduler& operator=(const PrivateScheduler&) = delete;

    std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string path_of(std::string_view name) const { return directory_.path_of(name); }
    /// The scheduler's error log and the output of the commands run against it.
    std::string log() const {
        return directory_.read("log/error_log") + directory_.read("log/commands");
    }

private:
    void write_configuration() const {
        directory_.write("config/cupsd.conf",
                         "Listen 127.0.0.1:" + std::to_string(port_) +
                             "\n"
                             "Browsing No\n"
                             "WebInterface No\n"
                             "LogLevel info\n"
                             "DefaultAuthType None\n"
                             "<Location />\n  Order allow,deny\n  Allow 127.0.0.1\n</Location>\n"
                             "<Location /admin>\n  Order allow,deny\n  Allow 127.0.0.1\n"
                             "</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                             "</Policy>\n");
        std::string files = "ServerRoot " + path_of("config") + "\nRequestRoot " +
                            path_of("spool") + "\nTempDir " + path_of("spool/tmp") + "\nStateDir " +
                            path_of("state") + "\nCacheDir " + path_of("cache") + "\nErrorLog " +
                            path_of("log/error_log") + "\nAccessLog " + path_of("log/access_log") +
                            "\nPageLog " + path_of("log/page_log") +
                            "\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                            "Sandboxing Relaxed\n";
        if (::geteuid() == 0) {
            // Run as root, the scheduler refuses to run its backends as root.
            files += "User nobody\nGroup nogroup\nSystemGroup root\n";
        } else if (const group* own = ::getgrgid(::getegid())) {
            files += "SystemGroup " + std::string(own->gr_name) + "\n";
        }
        directory_.write("config/cups-files.conf", files);
    }

    void start() {
        const std::vector<std::string> arguments = {
            scheduler_path, "-f",
            "-c",           path_of("config/cupsd.conf"),
            "-s",           path_of("config/cups-files.conf")};
        start_logged(scheduler_, arguments, path_of("log/scheduler_output"));
    }

    static constexpr int stop_bound_ms = 5000;
    WorkDir directory_;
    int port_;
    std::optional<ChildProcess> scheduler_;
};

bool installed(const char* path) {
    return ::access(path, X_OK) == 0;
}

TEST(PrintQueue, FormFeedReachesTheQueuesPrinterExactly) {
    for (const char* path : {scheduler_path, admin_path, submit_path}) {
        if (!installed(path)) GTEST_SKIP() << path << " is not installed";
    }
    const auto deadline = Clock::now() + overall_limit;
    PrinterListener printer;
    PrivateScheduler scheduler(deadline);

    // A raw queue: the job's bytes go to the device as they are. Its device is a socket on this
    // machine that the test reads: the scheduler sends a raw job to a file: device through no
    // program at all and so writes nothing there.
    const std::string device = "socket://127.0.0.1:" + std::to_string(printer.port());
    ASSERT_EQ(run_command({admin_path, "-h", scheduler.server(), "-p", "ZENTU", "-E", "-v", device,
                           "-m", "raw", "-o", "printer-is-shared=false"},
                          scheduler.path_of("log/commands"), deadline),
              0)
        << scheduler.log();

    const WorkDir directory;
    PtyScreen terminal;
    terminal.start(zentu_child(directory,
                               {{"ZENTU_LPT1", "|" + std::string(submit_path) + " -h " +
                                                   scheduler.server() + " -d ZENTU -o raw"}},
                               {"FF"}));
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    ASSERT_EQ(terminal.wait_for_exit(static_cast<int>(remaining.count())), 0)
        << terminal.dump() << scheduler.log();

    ASSERT_TRUE(printer.receive_job(deadline)) << "no job reached the printer\n" << scheduler.log();
    EXPECT_EQ(printer.received(), "\f\r\n") << scheduler.log();
}

}  // namespace
}  // namespace zentu::e2e
