// The global operator new and delete of the host tests, counting while a CountedAllocations
// lives, and a check that the count sees what it must.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "allocation_count.hpp"

namespace {

// Both are kept per thread, so what another thread allocates while a test counts does not show up
// in its result.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

void* allocate(std::size_t size) {
    if (counting) ++allocations;
    // malloc(0) may return null, which would be mistaken for exhausted memory and throw, so a
    // request for no bytes asks for one.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

void* allocate_or_null(std::size_t size) noexcept {
    if (counting) ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

// The forms are replaced as a set: each new takes its memory from malloc and each delete gives it
// to free, so no block reaches an allocator it did not come from.
void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate_or_null(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate_or_null(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}

namespace zentu::host_test {

CountedAllocations::CountedAllocations() {
    // The counter belongs to the thread, not to the object, so keep one object alive per thread: a
    // second would restart the count at 0 and, when destroyed, stop the counting for both.
    allocations = 0;
    counting = true;
}

CountedAllocations::~CountedAllocations() {
    counting = false;
}

std::size_t CountedAllocations::count() const {
    return allocations;
}

namespace {

TEST(CountedAllocations, SeesTheAllocationsMadeWhileItLives) {
    const auto before = std::make_unique<int>(1);
    const CountedAllocations counted;
    EXPECT_EQ(counted.count(), 0u);
    // A hundred characters do not fit the string's internal buffer, so this string and the
    // temporary in the next check allocate once each, giving 2. The passing checks themselves must
    // add nothing.
    const std::string text(100, 'x');
    EXPECT_EQ(text, std::string(100, 'x'));
    EXPECT_EQ(counted.count(), 2u);
    const auto number = std::make_unique<int>(7);
    EXPECT_EQ(*number + *before, 8);
    EXPECT_EQ(counted.count(), 3u);
}

}  // namespace
}  // namespace zentu::host_test
