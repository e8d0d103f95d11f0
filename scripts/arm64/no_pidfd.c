// Loaded only by the arm64 test run. Qt starts child processes through
// forkfd, which asks the kernel whether waitid() takes pidfds and, when the
// host kernel says yes, uses clone(CLONE_PIDFD). qemu-user before 8.0 refuses
// that clone ("fork failure: Invalid argument"). Answering the question as an
// older kernel does makes forkfd fall back to fork().
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/syscall.h>

enum { pidfdIdType = 3 }; // P_PIDFD of <linux/wait.h>

long syscall(long number, ...)
{
    long a[6];
    va_list args;
    va_start(args, number);
    for (int i = 0; i < 6; ++i)
        a[i] = va_arg(args, long);
    va_end(args);
    if (number == SYS_waitid && a[0] == pidfdIdType) {
        errno = EINVAL;
        return -1;
    }
    static long (*next)(long, ...);
    if (!next)
        next = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
    return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
