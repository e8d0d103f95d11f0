#include "diagnostics.h"

namespace {

std::FILE *diagnosticStream = nullptr;

} // namespace

void setDiagnosticStream(std::FILE *stream)
{
    diagnosticStream = stream;
}

void diagnostic(const QString &line)
{
    std::FILE *stream = diagnosticStream ? diagnosticStream : stdout;
    std::fputs(line.toUtf8().append('\n').constData(), stream);
    std::fflush(stream);
}
