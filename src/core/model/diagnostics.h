#pragma once

#include <QString>

#include <cstdio>
#include <string>

// Diagnostic lines such as a listener that could not bind. They go to standard
// output unless a mode that keeps standard output for data chooses another
// stream.
void diagnostic(const QString &line);
void setDiagnosticStream(std::FILE *stream);

// One line, flushed at once, so that a reader of a pipe sees it without delay.
void writeLine(std::FILE *stream, const std::string &text);
