// FastRemainder: a % d for a divisor d fixed in advance, exactly and without a division.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_DETAIL_FAST_REMAINDER_H
#define HASHMAP_DETAIL_FAST_REMAINDER_H

#include <cstdint>

namespace hashmap_detail {

// A 64-bit division takes tens of cycles; this takes three multiplications. From D. Lemire,
// O. Kaser and N. Kurz, "Faster remainder by direct computation: applications to compilers and
// software libraries", Software: Practice and Experience 49(6), 2019:
//
//   M = floor((2^128 - 1) / d) + 1, a 128-bit constant; then, for every 64-bit a,
//   a % d = floor(((M * a) mod 2^128) * d / 2^128).
//
// (M * a) mod 2^128 is the fractional part of a / d in 128-bit fixed point, and multiplying it by d
// and keeping the integer part gives the remainder; the paper proves it exact for every 64-bit a
// and d >= 1 (M has 64 bits more than a and d, which keeps the rounding error below 1 / d).
// For d = 1, M wraps to 0 and so gives 0, which is a % 1.
//
// The 128-bit path needs unsigned __int128, which GCC and clang provide on 64-bit targets
// (__SIZEOF_INT128__ says so); elsewhere, as with MSVC, this falls back to %.
class FastRemainder {
public:
    // Precondition: divisor >= 1.
    explicit FastRemainder(std::uint64_t divisor = 1)
        : d(divisor) {
#ifdef __SIZEOF_INT128__
        const uint128 m = ~uint128(0) / divisor + 1;
        m_low = static_cast<std::uint64_t>(m);
        m_high = static_cast<std::uint64_t>(m >> 64U);
#endif
    }

    std::uint64_t divisor() const {
        return d;
    }

    // value % divisor(), exactly.
    std::uint64_t of(std::uint64_t value) const {
#ifdef __SIZEOF_INT128__
        const uint128 m = uint128(m_high) << 64U | m_low;
        const uint128 fraction = m * value; // mod 2^128
        // The high 64 bits of the 192-bit fraction * d, from its two 64-bit halves.
        const uint128 low = (fraction & ~std::uint64_t{0}) * d;
        const uint128 high = (fraction >> 64U) * d;
        return static_cast<std::uint64_t>((high + (low >> 64U)) >> 64U);
#else
        return value % d;
#endif
    }

private:
#ifdef __SIZEOF_INT128__
    // __extension__: unsigned __int128 is not ISO C++, and -Wpedantic would say so.
    __extension__ typedef unsigned __int128 uint128; // NOLINT(modernize-use-using)
#endif

    // M is kept as two halves, so that a FastRemainder needs no 16-byte alignment and adds 24
    // bytes, not 32, to the object that holds it.
    std::uint64_t d;
#ifdef __SIZEOF_INT128__
    std::uint64_t m_low = 0;
    std::uint64_t m_high = 0;
#endif
};

// The largest bucket count for which HashMap's lookups and inserts take their bucket through a
// FastRemainder kept beside the count; above it they divide (see HashMap::bucket_of). Swept from
// 2^8 to 2^22 buckets at load factor 1 (bench/remainder_sweep.py, two runs): up to 2^17 the
// remainder took 0.47 to 0.94 of the division's time in 38 of 40 cells, from 2^19 up 1.0 to 2.2
// times it in 14 of 16, with 2^18 either way. Specialised only by bench/remainder_bench.cpp, for
// hashers of its own, to time both ways at every count.
template <typename H>
struct division_free_bucket_limit {
    static constexpr std::uint64_t value = std::uint64_t{1} << 17U;
};

} // namespace hashmap_detail

#endif // HASHMAP_DETAIL_FAST_REMAINDER_H
