#include "render_command.h"

#include "decode_command.h"
#include "diagnostics.h"
#include "receipt_renderer.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr char usage[] =
    "usage: quillet render [--bridge] [--profile=basic|faithful] [--code-page=NAME] [--paper=80|58] FILE... -o DIR";

} // namespace

int runRenderCommand(const QStringList &args)
{
    DecodeOptions options;
    qint64 paperMm = 80;
    QString folder;
    QStringList files;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        QString error;
        if (readDecodeOption(arg, options, error)) {
            if (!error.isEmpty()) {
                writeLine(stderr, error.toStdString());
                return 2;
            }
        } else if (arg.startsWith(u"--paper=")) {
            const QStringView value = QStringView(arg).mid(8);
            if (value != u"80" && value != u"58") {
                writeLine(stderr, usage);
                return 2;
            }
            paperMm = value.toLongLong();
        } else if (arg == u"-o" && i + 1 < args.size()) {
            folder = args[++i];
        } else if (arg.startsWith(u"-") && arg.size() > 1) {
            writeLine(stderr, usage);
            return 2;
        } else {
            files.append(arg);
        }
    }
    if (files.isEmpty() || folder.isEmpty()) {
        writeLine(stderr, usage);
        return 2;
    }
    if (!QDir().mkpath(folder)) {
        reportFailure("render", folder, QStringLiteral("cannot create the folder"));
        return 1;
    }
    return forEachDecodedFile(files, options, "render", [&](const QString &name, const DecodedFile &decoded) {
        const QString path = QDir(folder).filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".png"));
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(receiptPng(*decoded.ticket, paperMm)) < 0 || !out.commit()) {
            reportFailure("render", path, out.errorString());
            return false;
        }
        writeLine(stdout, path.toStdString());
        return true;
    });
}
