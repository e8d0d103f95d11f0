#include "send_command.h"

#include "command_line.h"
#include "decode_command.h"
#include "model/diagnostics.h"
#include "platform/platform.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>

#include "model/json_writer.h"

namespace {

constexpr char usage[] = "usage: quillet send [--bridge=HOST:PORT] FILE... --to TARGET\n"
                         "  TARGET: network:HOST:PORT (a LAN printer) or usb:fake:N (through the bridge)";
constexpr int timeoutMs = 5000;
// How long a printer may take to read a print and end the connection.
constexpr int endTimeoutMs = 15000;

struct Address
{
    QString host;
    quint16 port = 0;
};

// "HOST:PORT"; the port is the part after the last colon.
std::optional<Address> addressOf(const QString &text)
{
    const qsizetype colon = text.lastIndexOf(u':');
    bool ok = false;
    const uint port = colon > 0 ? text.mid(colon + 1).toUInt(&ok) : 0;
    if (!ok || port == 0 || port > 65535)
        return std::nullopt;
    return Address{text.left(colon), quint16(port)};
}

// Connects, writes everything, ends its side and waits for the printer's
// end: a printer that took the whole print closes in order, one that cut it
// resets the connection. The error text when that fails.
QString sendRaw(const Address &to, const QByteArray &bytes)
{
    QTcpSocket socket;
    socket.connectToHost(to.host, to.port);
    if (!socket.waitForConnected(timeoutMs))
        return socket.errorString();
    qint64 written = 0;
    QObject::connect(&socket, &QIODevice::bytesWritten, &socket, [&written](qint64 n) { written += n; });
    const auto taken = [&] { return QStringLiteral("%1 of %2 bytes sent").arg(written).arg(bytes.size()); };
    socket.write(bytes);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeoutMs))
            return QStringLiteral("%1 (%2)").arg(socket.errorString(), taken());
    }
    const qintptr native = socket.socketDescriptor();
    if (native < 0 || !platform::shutdownWrite(native))
        return QStringLiteral("the printer ended the connection before the print did (%1)").arg(taken());
    // A slow printer reads its print only after its delay. Answers a printer
    // sends meanwhile (status) are read and let go.
    QElapsedTimer clock;
    clock.start();
    char answer[4096];
    for (;;) {
        const qint64 left = endTimeoutMs - clock.elapsed();
        if (left <= 0 || !platform::waitReadable(native, int(left)))
            return QStringLiteral("the printer did not end the connection within %1 s").arg(endTimeoutMs / 1000);
        const platform::ReadResult read = platform::receive(native, answer, sizeof answer);
        if (read.end == platform::ReadEnd::closed)
            return QString();
        if (read.end == platform::ReadEnd::reset)
            return QStringLiteral("the printer reset the connection and did not take the whole print (%1)").arg(taken());
    }
}

// POST /print with the file's content array; the bridge's own error text
// when it refuses.
QString sendBridge(const Address &bridge, const QString &target, const QByteArray &file)
{
    nlohmann::json content = nlohmann::json::parse(file.begin(), file.end(), nullptr, false);
    if (content.is_object() && content.contains("content"))
        content = content["content"];
    if (!content.is_array())
        return QStringLiteral("not a content array (JSON)");
    JsonWriter out;
    out.beginObject().key("target").value(target).key("content").json(content).endObject();
    const std::string body = out.take();
    const QByteArray request = "POST /print HTTP/1.1\r\nHost: " + bridge.host.toLatin1()
                               + "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                               + QByteArray::number(qsizetype(body.size())) + "\r\n\r\n"
                               + QByteArray::fromStdString(body);
    QTcpSocket socket;
    socket.connectToHost(bridge.host, bridge.port);
    if (!socket.waitForConnected(timeoutMs))
        return socket.errorString();
    socket.write(request);
    QByteArray reply;
    while (socket.waitForReadyRead(timeoutMs))
        reply += socket.readAll();
    reply += socket.readAll();
    const qsizetype start = reply.indexOf("\r\n\r\n");
    if (start < 0)
        return QStringLiteral("no reply from the bridge");
    const QByteArray answer = reply.mid(start + 4);
    const nlohmann::json parsed = nlohmann::json::parse(answer.begin(), answer.end(), nullptr, false);
    if (parsed.is_object() && parsed.value("ok", false))
        return QString();
    if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_string())
        return QString::fromStdString(parsed["error"].get<std::string>());
    return QString::fromLatin1(reply.left(reply.indexOf("\r\n")));
}

} // namespace

int runSendCommand(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption(QStringLiteral("bridge"), QString(), QStringLiteral("HOST:PORT")));
    parser.addOption(QCommandLineOption(QStringLiteral("to"), QString(), QStringLiteral("TARGET")));
    if (const std::optional<QString> error = parseArguments(parser, args)) {
        writeLine(stderr, QStringLiteral("quillet send: %1\n%2").arg(*error, QLatin1String(usage)).toStdString());
        return 2;
    }
    Address bridge{QStringLiteral("127.0.0.1"), 9555};
    if (const std::optional<QString> given = valueOf(parser, QStringLiteral("bridge"))) {
        const std::optional<Address> address = addressOf(*given);
        if (!address) {
            writeLine(stderr, usage);
            return 2;
        }
        bridge = *address;
    }
    const QString target = parser.value(QStringLiteral("to"));
    const QStringList files = parser.positionalArguments();
    const bool usb = target.startsWith(u"usb:");
    const std::optional<Address> lan =
        target.startsWith(u"network:") ? addressOf(target.mid(8)) : std::optional<Address>();
    if (files.isEmpty() || (!usb && !lan)) {
        writeLine(stderr, usage);
        return 2;
    }
    int status = 0;
    for (const QString &name : files) {
        QFile file(name);
        QString error;
        if (!file.open(QIODevice::ReadOnly)) {
            error = file.errorString();
        } else {
            const QByteArray bytes = file.readAll();
            error = usb ? sendBridge(bridge, target, bytes) : sendRaw(*lan, bytes);
        }
        if (error.isEmpty()) {
            writeLine(stdout, QStringLiteral("%1: sent to %2").arg(name, target).toStdString());
        } else {
            writeLine(stdout, QStringLiteral("%1: refused: %2").arg(name, error).toStdString());
            status = 1;
        }
    }
    return status;
}
