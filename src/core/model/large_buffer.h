#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#endif

#ifdef __GLIBC__
#include <malloc.h>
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

// `size` bytes of `whole` from `offset` that share its buffer instead of
// copying it: the buffer lives while either array does, and a change to
// either copies first, as with any shared array. Unlike most arrays, the
// slice is not followed by a '\0'.
inline QByteArray sharedSlice(const QByteArray &whole, qsizetype offset, qsizetype size)
{
    QByteArray slice = whole;
    QByteArray::DataPointer &d = slice.data_ptr();
    if (!d.d_ptr()) // raw data: nothing to share safely
        return QByteArray(whole.constData() + offset, size);
    d.setBegin(d.data() + offset);
    d.size = size;
    return slice;
}

// Whether the two arrays use one buffer, as a slice and its whole do.
inline bool sharesBuffer(const QByteArray &a, const QByteArray &b)
{
    // data_ptr() only reads the pointer here; it is not const in Qt's API.
    const auto *da = const_cast<QByteArray &>(a).data_ptr().d_ptr();
    return da && da == const_cast<QByteArray &>(b).data_ptr().d_ptr();
}

// Memory that a print frees is kept for the next one instead of going back
// to the system at once: on a virtual machine each page taken again costs
// a fault of several microseconds, more than the print's own work, and
// large prints come in runs. It goes back once the tool has had no print
// for a moment (the hub's noteMemoryUse).
inline void keepFreedMemory()
{
#ifdef __GLIBC__
    static const bool once = [] {
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        // The largest threshold allowed: up to it, a print's arrays come from
        // the heap that is kept; beyond it they are mapped and unmapped.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        return true;
    }();
    (void)once;
#endif
}

// Hands the free memory back to the system.
inline void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
