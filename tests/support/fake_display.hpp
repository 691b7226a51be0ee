#pragma once
/// A display that records what it was asked to show and counts the bells.

#include <vector>

#include "host/screen/display.hpp"

namespace zentu::fakes {

class FakeDisplay final : public host::Display {
public:
    struct Present {
        host::CursorView cursor;
        int scrolls = 0;  ///< text-window scrolls taken with this present
    };

    void present(host::VideoMemory& memory, const host::CursorView& cursor) override {
        presents.push_back({cursor, memory.take_pending_scrolls()});
    }
    void bell() override { ++bells; }

    int scrolls() const {
        int total = 0;
        for (const auto& p : presents) total += p.scrolls;
        return total;
    }

    std::vector<Present> presents;
    int bells = 0;
};

}  // namespace zentu::fakes
