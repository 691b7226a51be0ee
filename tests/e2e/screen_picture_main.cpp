// Writes the picture of the program's first screen to the file named by the argument.

#include <fstream>
#include <iostream>

#include "screen_picture.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: screen_picture OUTPUT.svg\n";
        return 2;
    }
    try {
        const std::string svg = zentu::e2e::first_screen_svg();
        std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
        file << svg;
        if (!file.flush()) {
            std::cerr << "screen_picture: cannot write " << argv[1] << "\n";
            return 1;
        }
    } catch (const std::exception& failure) {
        std::cerr << "screen_picture: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
