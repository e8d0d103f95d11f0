#pragma once

#include <QStringList>

// `quillet decode [--bridge] FILE…`: one JSON line per file on standard output,
// a message on standard error for each file that cannot be read or parsed.
// Returns the process exit status: 0, 1 when any file failed, 2 on bad usage.
int runDecodeCommand(const QStringList &args);
