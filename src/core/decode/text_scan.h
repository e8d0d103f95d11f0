#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// The end of the run of printable bytes (0x20 and up) that starts at p:
// the first control byte, or end. Receipts are mostly such runs, so they are
// scanned eight bytes at a time.
inline const unsigned char *printableRunEnd(const unsigned char *p, const unsigned char *end)
{
    constexpr std::uint64_t ones = ~std::uint64_t(0) / 255;
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        // A flag in each byte below 0x20; borrows only ever flag bytes after
        // a flagged one, so the lowest flag is the first control byte.
        const std::uint64_t below = (word - ones * 0x20) & ~word & (ones * 0x80);
        if (below != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return p + std::countr_zero(below) / 8;
            break;
        }
        p += 8;
    }
    while (p < end && *p >= 0x20)
        ++p;
    return p;
}
