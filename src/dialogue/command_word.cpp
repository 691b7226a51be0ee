// The command tail as DOS lays it out, and the command word formed from it.

#include "dialogue/command_word.hpp"

#include "textfile/text_bytes.hpp"

namespace zentu::dialogue {

namespace {
constexpr std::size_t tail_capacity = 126;
}

std::string command_tail(int argc, const char* const* argv) {
    std::string tail(1, ' ');
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail.push_back(' ');
        tail.append(std::string_view(argv[i]));
    }
    // The cut counts the leading space but not the CR, which is added afterwards so that a cut
    // tail still ends in it: at most 127 bytes in all.
    if (tail.size() > tail_capacity) tail.resize(tail_capacity);
    tail.push_back('\r');
    return tail;
}

std::string command_word(std::string_view tail) {
    std::size_t at = 0;
    while (at < tail.size() && tail[at] == ' ') ++at;
    std::string word;
    for (; at < tail.size() && tail[at] != '\r' && tail[at] != '\0'; ++at) {
        word += textfile::ascii_upper(tail[at]);
    }
    const auto first = word.find_first_not_of(' ');
    // Without arguments the tail is a space and CR, and the word is empty. Spaces inside stay: a
    // tail of " a  b " gives "A  B".
    if (first == std::string::npos) return {};
    const auto last = word.find_last_not_of(' ');
    return word.substr(first, last - first + 1);
}

}  // namespace zentu::dialogue
