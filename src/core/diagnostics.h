#pragma once

#include <QString>

#include <cstdio>

// Diagnostic lines such as a listener that could not bind. They go to standard
// output unless a mode that keeps standard output for data chooses another
// stream.
void diagnostic(const QString &line);
void setDiagnosticStream(std::FILE *stream);
