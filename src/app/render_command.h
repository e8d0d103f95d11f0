#pragma once

#include <QStringList>

// `quillet render [--bridge] [--paper=80|58] FILE... -o DIR`: the printout of
// each file as DIR/<name without its extension>.png, its path written on
// standard output; a message on standard error for each file that cannot be
// read, parsed or written. Returns the exit status: 0, 1 when any file
// failed, 2 on bad usage. Needs a QGuiApplication (for the fonts).
int runRenderCommand(const QStringList &args);
