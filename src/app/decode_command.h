#pragma once

#include "models.h"

#include <QStringList>

#include <functional>
#include <optional>

// `quillet decode [--bridge] FILE…`: one JSON line per file on standard output,
// a message on standard error for each file that cannot be read or parsed.
// Returns the process exit status: 0, 1 when any file failed, 2 on bad usage.
int runDecodeCommand(const QStringList &args);

// One input file read and decoded as `quillet decode` reads it: ESC/POS bytes,
// or with `bridge` a bridge request's JSON. Null, with the reason in `error`,
// when the file cannot be read or parsed.
struct DecodedFile
{
    TicketPtr ticket;
    QByteArray bytes;
};
std::optional<DecodedFile> decodeFile(const QString &name, bool bridge, QString &error);

// Reports on standard error, as "quillet COMMAND: WHAT: WHY".
void reportFailure(const char *command, const QString &what, const QString &why);

// Decodes each file in turn and hands it to `use`, which returns false when
// it could not finish that file (and has said why); a file that cannot be
// read or parsed is reported and the others go on. Returns 0, or 1 when any
// file failed.
int forEachDecodedFile(const QStringList &files, bool bridge, const char *command,
                       const std::function<bool(const QString &name, const DecodedFile &file)> &use);
