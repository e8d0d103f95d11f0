#pragma once

#include <QByteArray>
#include <QThread>

// Whether the machine has cores to spare for work handed off the event loop
// under a burst of prints: the loop, the thread that takes the work and the
// POS's senders each need one. With fewer, a hand-off takes its time from
// the senders and the reader instead of saving it, and the loop does the
// work itself. QUILLET_SPARE_CORES=0 or 1 decides instead, so that tests and
// benchmarks can run either way on any machine.
inline bool spareCores()
{
    static const bool spare = [] {
        const QByteArray forced = qgetenv("QUILLET_SPARE_CORES");
        if (forced == "0" || forced == "1")
            return forced == "1";
        return QThread::idealThreadCount() >= 4;
    }();
    return spare;
}
