#include "model/diagnostics.h"

namespace {

std::FILE *diagnosticStream = nullptr;

} // namespace

void setDiagnosticStream(std::FILE *stream)
{
    diagnosticStream = stream;
}

void diagnostic(const QString &line)
{
    writeLine(diagnosticStream ? diagnosticStream : stdout, line.toStdString());
}

void writeLine(std::FILE *stream, const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}
