#pragma once

#include <QStringList>

// `quillet send [--bridge=HOST:PORT] FILE... --to TARGET`: a scripted POS.
// A LAN target (network:HOST:PORT) gets each file over its own connection:
// connect, write, close. A USB target (usb:fake:N) gets POST /print on the
// bridge (127.0.0.1:9555 unless --bridge says otherwise) with the file as
// the request's content array (or, for a whole saved request, its content).
// One result line per file; returns 0 when every file was accepted, 1 when
// one was refused, 2 on bad usage.
int runSendCommand(const QStringList &args);
