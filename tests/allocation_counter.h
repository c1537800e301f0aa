// The test binary's replaced operator new: it counts every allocation and can make the k-th one
// fail with std::bad_alloc.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_TESTS_ALLOCATION_COUNTER_H
#define HASHMAP_TESTS_ALLOCATION_COUNTER_H

namespace allocation_counter {

// Allocations made by this process so far.
long made();

// The allocation after `count` more succeed fails, once; then allocation works again.
void fail_after(long count);
void disarm();

} // namespace allocation_counter

#endif // HASHMAP_TESTS_ALLOCATION_COUNTER_H
