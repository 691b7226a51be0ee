#pragma once
/// Counts the allocations through operator new on the calling thread while one is alive, for
/// tests of code that must allocate nothing (what a signal handler runs). The host tests replace
/// the global operator new and delete for this (allocation_count_test.cpp).

#include <cstddef>

namespace zentu::host_test {

class CountedAllocations {
public:
    CountedAllocations();
    ~CountedAllocations();
    CountedAllocations(const CountedAllocations&) = delete;
    CountedAllocations& operator=(const CountedAllocations&) = delete;

    /// Allocations made on this thread since this object was made.
    std::size_t count() const;
};

}  // namespace zentu::host_test
