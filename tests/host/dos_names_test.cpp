/*
 * Checks the rules for DOS names: how a host name becomes an 8.3 form, which names a wildcard
 * pattern takes, which names mean devices, and how names pass between code page 437 and UTF-8.
 * Each rule has its own table, and a name that cannot be converted gives no value.
 */
#include "host/dos/dos_names.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace zentu::host {
namespace {

TEST(DosNames, EightThreeFormsPatternsAndDevices) {
    // Without a dot, what follows the eighth character spills into the extension, cut to three:
    // LongFileName gives LONGFILE.NAM. With a dot, a base longer than eight is refused, but a long
    // extension is cut.
    const std::vector<std::pair<std::string, std::optional<std::string>>> forms = {
        {"readme.txt", "README.TXT"},
        {"LongFileName", "LONGFILE.NAM"},
        {"x.markdown", "X.MAR"},
        {"longfilename.txt", std::nullopt},
        {".profile", std::nullopt},
        {"a+b", std::nullopt},
        {"a.", "A"},
        {"\x82t\x82", "\x82T\x82"},
    };
    for (const auto& [name, form] : forms) EXPECT_EQ(eight_three_form(name), form) << name;

    struct Match {
        std::string pattern, name;
        bool matches;
    };
    // Base and extension match separately, so "*" takes only names without an extension. A "?"
    // also matches past the end, but in "A?C" it uses up the C of "AC" and leaves none for the
    // last letter.
    const std::vector<Match> matches = {
        {"*.*", "A.TXT", true},         {"*.*", "A", true},    {"*.TXT", "README.TXT", true},
        {"*.TXT", "README.DOC", false}, {"*", "README", true}, {"*", "README.TXT", false},
        {"A?C", "ABC", true},           {"A?C", "AC", false},  {"DOC.*", "DOC.TMP", true},
        {"D*.T*", "DOC.TMP", true},     {"?", "", true},
    };
    for (const auto& row : matches) {
        EXPECT_EQ(matches_dos_pattern(row.pattern, row.name), row.matches)
            << row.pattern << " " << row.name;
    }

    // Case and extension do not matter, but the whole base must match, so NULL is an ordinary
    // name.
    const std::vector<std::pair<std::string, DosDevice>> devices = {
        {"NUL", DosDevice::nul},       {"nul.txt", DosDevice::nul},  {"Con", DosDevice::con},
        {"PRN", DosDevice::printer},   {"lpt3", DosDevice::printer}, {"LPT4", DosDevice::none},
        {"COM4.x", DosDevice::serial}, {"AUX", DosDevice::serial},   {"CONSOLE", DosDevice::none},
        {"NULL", DosDevice::none},
    };
    for (const auto& [name, device] : devices) EXPECT_EQ(dos_device_of(name), device) << name;

    EXPECT_EQ(host_name_of("\x82t\x82"), "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(cp437_name_of("\xc3\xa9t\xc3\xa9"), "\x82t\x82");
    EXPECT_EQ(cp437_name_of("\xe2\x82\xac"), std::nullopt);  // the euro sign has no byte
}

}  // namespace
}  // namespace zentu::host
