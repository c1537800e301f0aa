// SPDX-License-Identifier: MIT
#include "allocation_counter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

long allocations_made = 0;
// Allocations left before the one that fails; negative when no failure is armed.
long allocations_before_failure = -1;

} // namespace

namespace allocation_counter {

long made() {
    return allocations_made;
}
void fail_after(long count) {
    allocations_before_failure = count;
}
void disarm() {
    allocations_before_failure = -1;
}

} // namespace allocation_counter

// Every allocation of this test binary comes through here; the array and nothrow forms of the
// standard library forward to it.
// Neither is inlined: GCC would otherwise see free() meet memory from operator new and warn.
[[gnu::noinline]] void* operator new(std::size_t size) {
    if (allocations_before_failure == 0) {
        allocations_before_failure = -1;
        throw std::bad_alloc();
    }
    if (allocations_before_failure > 0) {
        --allocations_before_failure;
    }
    ++allocations_made;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) { // NOLINT(*-no-malloc)
        return memory;
    }
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* memory) noexcept {
    std::free(memory); // NOLINT(*-no-malloc)
}
void operator delete(void* memory, std::size_t /*size*/) noexcept {
    operator delete(memory);
}

// The standard library's nothrow form forwards to the one above, but AddressSanitizer replaces
// it with its own, whose memory the delete above would then release with free(): a mismatch it
// reports. So the nothrow form forwards here explicitly.
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* memory, const std::nothrow_t& /*tag*/) noexcept {
    operator delete(memory);
}
