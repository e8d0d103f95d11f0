#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#endif

// The large buffers of a print (its bytes, a picture, its JSON line) are
// filled once, front to back. Where the system gives huge pages on request
// (Linux with transparent huge pages in "madvise" mode), asking for them
// spares a page fault every 4 KiB, which on a virtual machine costs more
// than the copy itself. Only whole, aligned 2 MiB stretches are asked for;
// elsewhere this does nothing.
inline void adviseLargeBuffer(void *data, std::size_t size)
{
#ifdef __linux__
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (start + size) & ~(huge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

// A copy of `size` bytes at `data` in a buffer advised as above.
inline QByteArray largeCopy(const char *data, qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    adviseLargeBuffer(out.data(), std::size_t(size));
    std::memcpy(out.data(), data, std::size_t(size));
    return out;
}
