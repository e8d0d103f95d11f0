#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The end of the run of printable bytes (0x20 and up) that starts at p:
// the first control byte, or end. Receipts are mostly such runs, so they are
// scanned sixteen bytes at a time with SSE2 (every x86-64), eight elsewhere.
inline const unsigned char *printableRunEnd(const unsigned char *p, const unsigned char *end)
{
#ifdef __SSE2__
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // A byte is a control byte when it is its minimum with 0x1F (unsigned).
        const auto controls =
            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes)));
        if (controls != 0)
            return p + std::countr_zero(controls);
        p += 16;
    }
#endif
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
