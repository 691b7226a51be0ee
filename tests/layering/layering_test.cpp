// Every quoted include in src/ names a file of the same layer or of a layer below it that the
// including layer may use, and inside the host the same holds between its sublayers. The tables
// are the picture of the layers; an include that points up, or past a layer that stands between,
// fails here with its file and line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// Which layers each layer may include, besides itself. `main` is src/main.cpp.
const std::map<std::string, std::set<std::string>> allowed_layers = {
    {"main", {"dialogue", "failure", "console", "textfile", "host", "errors"}},
    {"dialogue", {"console", "textfile", "errors"}},
    {"failure", {"console", "textfile", "host", "errors"}},
    {"console", {"host", "errors"}},
    {"textfile", {"host", "errors"}},
    {"host", {}},
    {"errors", {}},
};

/// Which host sublayers each host sublayer may include, besides itself: the order inside the host.
const std::map<std::string, std::set<std::string>> allowed_host_sublayers = {
    {"dos", {"printer", "screen", "system"}},
    {"printer", {"terminal", "system"}},
    {"sound", {"system"}},
    {"keyboard", {"screen", "terminal", "system"}},
    {"screen", {"terminal", "system"}},
    {"terminal", {"system"}},
    {"system", {}},
};

struct Include {
    std::string file;  ///< below src/
    int line;
    std::string target;  ///< as written between the quotes
};

std::string layer_of(const std::string& path_below_src) {
    const auto slash = path_below_src.find('/');
    return slash == std::string::npos ? "main" : path_below_src.substr(0, slash);
}

/// The host sublayer of a path below src/ ("host/screen/renderer.hpp" is in screen), or empty
/// when the path stands directly in host/.
std::string host_sublayer_of(const std::string& path_below_src) {
    const auto first = path_below_src.find('/');
    const auto second = path_below_src.find('/', first + 1);
    return second == std::string::npos ? std::string()
                                       : path_below_src.substr(first + 1, second - first - 1);
}

/// The rule broken by an include from one host file of another, or empty.
std::string host_violation(const Include& include) {
    const std::string from = host_sublayer_of(include.file);
    const std::string to = host_sublayer_of(include.target);
    const auto rule = allowed_host_sublayers.find(from);
    if (rule == allowed_host_sublayers.end()) return "stands in a host folder that is no sublayer";
    if (!allowed_host_sublayers.contains(to)) return "includes a host folder that is no sublayer";
    if (from == to) return {};
    if (!rule->second.contains(to)) return "host/" + from + " may not use host/" + to;
    return {};
}

std::vector<Include> quoted_includes(const fs::path& src) {
    static const std::regex include_line(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<Include> found;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
        std::ifstream in(entry.path());
        std::string text;
        int number = 0;
        while (std::getline(in, text)) {
            ++number;
            std::smatch match;
            if (std::regex_search(text, match, include_line)) {
                found.push_back(
                    {fs::relative(entry.path(), src).generic_string(), number, match[1]});
            }
        }
    }
    return found;
}

/// The rule broken by one include, or empty.
std::string violation(const Include& include) {
    const std::string from = layer_of(include.file);
    const std::string to = layer_of(include.target);
    if (from == to) return from == "host" ? host_violation(include) : std::string();
    if (to == "main") return "includes a file of the top, which no layer may use";
    const auto rule = allowed_layers.find(from);
    if (rule == allowed_layers.end()) return "stands in a folder that is no layer";
    if (!allowed_layers.contains(to)) return "includes a folder that is no layer";
    if (!rule->second.contains(to)) return from + " may not use " + to;
    if (to == "host" && !allowed_host_sublayers.contains(host_sublayer_of(include.target))) {
        return "includes a host folder that is no sublayer";
    }
    return {};
}

TEST(Layering, EveryIncludePointsDownToALayerItMayUse) {
    const auto includes = quoted_includes(ZENTU_SOURCE_DIR);
    ASSERT_FALSE(includes.empty()) << "no includes found below " << ZENTU_SOURCE_DIR;
    for (const auto& include : includes) {
        const std::string broken = violation(include);
        EXPECT_TRUE(broken.empty()) << "src/" << include.file << ":" << include.line << ": \""
                                    << include.target << "\": " << broken;
    }
}

TEST(Layering, TheRuleRefusesWhatPointsUpOrSkips) {
    const std::vector<std::pair<Include, bool>> rows = {
        {{"dialogue/paginator.cpp", 1, "textfile/text_files.hpp"}, true},
        {{"dialogue/paginator.cpp", 1, "host/system/signals.hpp"}, false},
        {{"console/screen.cpp", 1, "dialogue/main_routine.hpp"}, false},
        {{"console/screen.cpp", 1, "textfile/text_files.hpp"}, false},
        {{"textfile/channel.cpp", 1, "failure/runtime.hpp"}, false},
        {{"host/screen/renderer.cpp", 1, "errors/raise_error.hpp"}, false},
        {{"errors/messages.cpp", 1, "host/screen/cp437.hpp"}, false},
        {{"console/screen.cpp", 1, "host/screen/renderer.hpp"}, true},
        {{"console/screen.cpp", 1, "host/renderer.hpp"}, false},
        {{"host/screen/renderer.cpp", 1, "host/screen/cp437.hpp"}, true},
        {{"host/screen/renderer.cpp", 1, "host/terminal/terminal.hpp"}, true},
        {{"host/dos/dos_names.cpp", 1, "host/screen/cp437.hpp"}, true},
        {{"host/keyboard/keyboard_input.hpp", 1, "host/terminal/terminal.hpp"}, true},
        {{"host/system/signals.hpp", 1, "host/terminal/terminal.hpp"}, false},
        {{"host/terminal/output_stream.cpp", 1, "host/keyboard/key_mapper.hpp"}, false},
        {{"host/screen/renderer.cpp", 1, "host/keyboard/keyboard_input.hpp"}, false},
        {{"host/printer/printer_port.cpp", 1, "host/dos/dos_files.hpp"}, false},
        {{"host/dos/dos_paths.cpp", 1, "host/terminal/terminal.hpp"}, false},
        {{"host/sound/sound_wav.cpp", 1, "host/screen/cp437.hpp"}, false},
        {{"host/screen/renderer.cpp", 1, "host/renderer.hpp"}, false},
        {{"host/renderer.cpp", 1, "host/screen/cp437.hpp"}, false},
        {{"host/screen/renderer.cpp", 1, "host/video/cells.hpp"}, false},
        {{"failure/runtime.cpp", 1, "console/screen.hpp"}, true},
        {{"main.cpp", 1, "dialogue/main_routine.hpp"}, true},
        {{"main.cpp", 1, "run_dialogue.hpp"}, true},
        {{"dialogue/main_routine.cpp", 1, "run_dialogue.hpp"}, false},
    };
    for (const auto& [include, allowed] : rows) {
        EXPECT_EQ(violation(include).empty(), allowed) << include.file << " -> " << include.target;
    }
}

}  // namespace
