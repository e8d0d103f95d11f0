#include "render_command.h"

#include "command_line.h"
#include "decode_command.h"
#include "model/diagnostics.h"
#include "render/receipt_renderer.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr char usage[] =
    "usage: quillet render [--bridge] [--profile=basic|faithful] [--code-page=NAME] [--paper=80|58] FILE... -o DIR";

} // namespace

int runRenderCommand(const QStringList &args)
{
    QCommandLineParser parser;
    addDecodeOptions(parser);
    parser.addOption(QCommandLineOption(QStringLiteral("paper"), QString(), QStringLiteral("MM")));
    parser.addOption(QCommandLineOption(QStringLiteral("o"), QString(), QStringLiteral("DIR")));
    DecodeOptions options;
    if (const std::optional<QString> error = parseArguments(parser, args)) {
        writeLine(stderr, QStringLiteral("quillet render: %1\n%2").arg(*error, QLatin1String(usage)).toStdString());
        return 2;
    }
    if (const std::optional<QString> error = readDecodeOptions(parser, options)) {
        writeLine(stderr, error->toStdString());
        return 2;
    }
    const QString paper = parser.value(QStringLiteral("paper"));
    const QString folder = parser.value(QStringLiteral("o"));
    const QStringList files = parser.positionalArguments();
    if ((!paper.isEmpty() && paper != u"80" && paper != u"58") || files.isEmpty() || folder.isEmpty()) {
        writeLine(stderr, usage);
        return 2;
    }
    const qint64 paperMm = paper == u"58" ? 58 : 80;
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
