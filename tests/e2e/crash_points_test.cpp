// The program killed at each call of the DOS file services during a scripted conversion in turn,
// from the first call until a run completes: after every kill the input is unchanged and the new
// name holds its old content or the complete converted text (a leftover doc.tmp is allowed).

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "support/page_rule_text.hpp"
#include "zentu_run.hpp"

namespace zentu::e2e {
namespace {

/// Two pages and a half, with spaces to pack.
std::string input_text() {
    std::string text;
    for (int i = 1; i <= 150; ++i) text += "  line " + std::to_string(i) + " of the text  \r\n";
    return text;
}

struct Scenario {
    const char* what;
    const char* keys;
    bool pack;
    std::optional<std::string> old_target;  ///< out.txt before the run
    bool target_is_input = false;
};

std::optional<std::string> contents(const WorkDir& directory, const char* name) {
    if (!directory.exists(name)) return std::nullopt;
    return directory.read(name);
}

std::string shown(const std::optional<std::string>& bytes) {
    return bytes ? std::to_string(bytes->size()) + " bytes" : std::string("nothing");
}

/// What a run killed at one call (or one that ran to its end) left.
struct Kill {
    int call = 0;
    ScriptedRun run;
    std::optional<std::string> input;
    std::optional<std::string> target;
    bool work_file_left = false;
};

Kill run_killed_at(const Scenario& scenario, const std::string& text, int call) {
    const WorkDir directory;
    directory.write("in.txt", text);
    if (scenario.old_target) directory.write("out.txt", *scenario.old_target);
    Kill kill;
    kill.call = call;
    kill.run =
        run_scripted_build(ZENTU_CRASHPOINTS_PATH, {{"ZENTU_CRASH_AT_CALL", std::to_string(call)}},
                           directory, scenario.keys);
    kill.input = contents(directory, "in.txt");
    kill.target = contents(directory, "out.txt");
    kill.work_file_left = directory.exists("doc.tmp");
    return kill;
}

TEST(CrashPoints, AKillAtAnyFileCallLosesNoFile) {
    const std::string text = input_text();
    const std::vector<Scenario> scenarios = {
        {"S, fresh target", "in.txt\rout.txt\rS", false, std::nullopt},
        {"S, existing target", "in.txt\rout.txt\rS", false, "the old target\r\n"},
        {"P, fresh target", "in.txt\rout.txt\rP", true, std::nullopt},
        {"P, existing target", "in.txt\rout.txt\rP", true, "the old target\r\n"},
        {"S, the input as target", "in.txt\rin.txt\rS", false, std::nullopt, true},
        {"P, the input as target", "in.txt\rin.txt\rP", true, std::nullopt, true},
    };
    constexpr int killed_status = 128 + SIGKILL;
    constexpr int most_calls = 1000;
    // The program spends most of a run waiting on its tones' timing: runs go side by side.
    constexpr int runs_at_once = 24;
    for (const auto& scenario : scenarios) {
        const std::string done = fakes::page_rule_text(text, scenario.pack);
        bool completed = false;
        for (int first = 1; first <= most_calls && !completed; first += runs_at_once) {
            std::vector<std::future<Kill>> batch;
            for (int call = first; call < first + runs_at_once; ++call) {
                batch.push_back(std::async(std::launch::async, run_killed_at, std::cref(scenario),
                                           std::cref(text), call));
            }
            for (auto& pending : batch) {
                const Kill kill = pending.get();
                SCOPED_TRACE(std::string(scenario.what) + ", killed at call " +
                             std::to_string(kill.call));
                if (kill.run.status != killed_status) {
                    // The call number lies beyond the conversion's last call: a normal end.
                    if (!completed) {
                        std::cout << scenario.what << ": killed at calls 1 to " << kill.call - 1
                                  << ", then the run completes\n";
                    }
                    completed = true;
                    EXPECT_EQ(kill.run.status, 0);
                    EXPECT_EQ(kill.run.output.find(" in module ZENTU "), std::string::npos)
                        << kill.run.output;
                    EXPECT_FALSE(kill.work_file_left);
                    EXPECT_EQ(scenario.target_is_input ? kill.input : kill.target, done);
                    if (!scenario.target_is_input) {
                        EXPECT_EQ(kill.input, text);
                    }
                    EXPECT_GT(kill.call, 1);
                    continue;
                }
                EXPECT_FALSE(completed) << "a kill after a run that completed";
                if (scenario.target_is_input) {
                    EXPECT_TRUE(kill.input == text || kill.input == done)
                        << "in.txt holds " << shown(kill.input);
                    continue;
                }
                EXPECT_EQ(kill.input, text);
                // A kill between the probe's creation of a missing name and its deletion leaves
                // that empty file.
                const bool kept = scenario.old_target ? kill.target == scenario.old_target
                                                      : !kill.target || kill.target->empty();
                EXPECT_TRUE(kept || kill.target == done) << "out.txt holds " << shown(kill.target);
            }
        }
        EXPECT_TRUE(completed) << scenario.what << ": no run completed";
    }
}

}  // namespace
}  // namespace zentu::e2e
