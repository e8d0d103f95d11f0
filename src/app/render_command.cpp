#include "render_command.h"

#include "decode_command.h"
#include "model/diagnostics.h"
#include "render/receipt_renderer.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr char usage[] =
    "usage: quillet render [--bridge] [--profile=basic|faithful] [--emulation=escpos|star] [--code-page=NAME] [--paper=80|58] FILE... -o DIR";

} // namespace

int runRenderCommand(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption(QStringLiteral("paper"), QString(), QStringLiteral("MM")));
    parser.addOption(QCommandLineOption(QStringLiteral("o"), QString(), QStringLiteral("DIR")));
    DecodeOptions options;
    if (!readDecodeCommandLine(parser, args, "render", usage, options))
        return 2;
    const QString paper = parser.value(QStringLiteral("paper"));
    const QString folder = parser.value(QStringLiteral("o"));
    const QStringList files = parser.positionalArguments();
    if ((!paper.isEmpty() && paper != u"80" && paper != u"58") || files.isEmpty() || folder.isEmpty()) {
        writeLine(stderr, usage);
        return 2;
    }
    const qint64 paperMm = paper == u"58" ? 58 : 80;
    options.paperMm = paperMm;
    if (!QDir().mkpath(folder)) {
        reportFailure("render", folder, QStringLiteral("cannot create the folder"));
        return 1;
    }
    return forEachDecodedFile(files, options, "render", [&](const QString &name, const DecodedFile &decoded) {
        const QString path = QDir(folder).filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".png"));
        const QByteArray png = receiptPng(*decoded.ticket, paperMm);
        if (png.isEmpty()) {
            reportFailure("render", name, QStringLiteral("the picture could not be made"));
            return false;
        }
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(png) < 0 || !out.commit()) {
            reportFailure("render", path, out.errorString());
            return false;
        }
        writeLine(stdout, path.toStdString());
        return true;
    });
}
