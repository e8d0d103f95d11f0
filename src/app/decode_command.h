#pragma once

#include "model/models.h"

#include <QCommandLineParser>
#include <QStringList>

#include <functional>
#include <optional>

// `quillet decode [--bridge] [--profile=basic|faithful] [--emulation=escpos|star] [--code-page=NAME] FILE…`:
// one JSON line per file on standard output,
// a message on standard error for each file that cannot be read or parsed.
// Returns the process exit status: 0, 1 when any file failed, 2 on bad usage.
int runDecodeCommand(const QStringList &args);

// How the files are read: ESC/POS bytes as a printer of the profile reads
// them, starting from the code page; or with `bridge` a bridge request's JSON.
struct DecodeOptions
{
    bool bridge = false;
    PrinterProfile profile = PrinterProfile::basic;
    // A real printer's command set; Star's needs the faithful profile.
    Emulation emulation = Emulation::escpos;
    QString codePage;
    // The paper a faithful printer holds: what is wider than its print area is not printed.
    qint64 paperMm = 80;
};
// Reads the command line of a command that decodes files: the options
// above, with those the command added to `parser`. False once it has said
// on standard error what is wrong (with `usage` for a mistake of form).
bool readDecodeCommandLine(QCommandLineParser &parser, const QStringList &args, const char *command,
                           const char *usage, DecodeOptions &options);

// One input file read and decoded as `quillet decode` reads it. Null, with
// the reason in `error`, when the file cannot be read or parsed.
struct DecodedFile
{
    TicketPtr ticket;
    QByteArray bytes;
};
std::optional<DecodedFile> decodeFile(const QString &name, const DecodeOptions &options, QString &error);

// Reports on standard error, as "quillet COMMAND: WHAT: WHY".
void reportFailure(const char *command, const QString &what, const QString &why);

// Decodes each file in turn and hands it to `use`, which returns false when
// it could not finish that file (and has said why); a file that cannot be
// read or parsed is reported and the others go on. Returns 0, or 1 when any
// file failed.
int forEachDecodedFile(const QStringList &files, const DecodeOptions &options, const char *command,
                       const std::function<bool(const QString &name, const DecodedFile &file)> &use);
