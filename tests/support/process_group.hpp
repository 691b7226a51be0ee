#pragma once
/// What is left of a process group, read from /proc: the test's check that a command the program
/// started left nothing running. A process that has died but is not yet reaped (its new parent
/// may be slow to reap, or never reap) counts as gone.

#include <dirent.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zentu::fakes {

/// The pids of the live (not zombie) processes in process group `group`.
inline std::vector<pid_t> live_members_of_group(pid_t group) {
    std::vector<pid_t> members;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return members;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
        std::string stat;
        if (!std::getline(in, stat)) continue;  // gone meanwhile
        // pid (comm) state ppid pgrp ...; comm may hold spaces and parentheses.
        const auto after_name = stat.rfind(')');
        if (after_name == std::string::npos) continue;
        std::istringstream fields(stat.substr(after_name + 1));
        char state = 0;
        long parent = 0;
        long member_of = 0;
        if (!(fields >> state >> parent >> member_of)) continue;
        if (member_of == group && state != 'Z' && state != 'X')
            members.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return members;
}

/// Waits up to `bound` for group `group` to have no live member (a signal sent to it may still
/// be on its way); the members still alive then.
inline std::vector<pid_t> members_left_after(pid_t group, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        std::vector<pid_t> members = live_members_of_group(group);
        if (members.empty() || std::chrono::steady_clock::now() >= deadline) return members;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

/// The shell command that writes the process group of the shell running it to `path` (in single
/// quotes: no quote in it) before anything else is done.
inline std::string record_group_to(const std::string& path) {
    return "read -r _ _ _ _ group _ < /proc/$$/stat; echo $group > '" + path + "'; ";
}

/// The process group recorded by `record_group_to(path)`, once the file holds it.
inline std::optional<pid_t> recorded_group(const std::string& path) {
    std::ifstream in(path);
    long group = 0;
    if (!(in >> group) || group <= 0) return std::nullopt;
    return static_cast<pid_t>(group);
}

}  // namespace zentu::fakes
