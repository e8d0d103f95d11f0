#pragma once

#include "models.h"

#include <QAbstractHttpServer>
#include <QHttpServerResponder>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <map>
#include <string>

class GuardedHttpListener;
struct HttpHead;
class PrinterHub;
class QTcpSocket;

// The control API: HTTP on 127.0.0.1 through which an automated test drives
// the hub with the same operations the screens call, reads the journal and
// follows an event stream of prints and printer changes.
//
// Only this machine's own clients may use it: requests must name the loopback
// host, changes must be sent as application/json, and no CORS headers are
// ever sent, so a web page open in the user's browser can neither drive the
// hub nor read its replies.
class ControlApi : public QAbstractHttpServer
{
public:
    static constexpr quint16 defaultPort = 9556;

    explicit ControlApi(PrinterHub *hub, QObject *parent = nullptr);
    ~ControlApi() override;

    // Binds 127.0.0.1 only; false with errorString() when that fails.
    bool listen(quint16 port);
    QString errorString() const { return m_error; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    static void reply(QTcpSocket *socket, const QHttpServerRequest &request, const HttpHead &head,
                      const nlohmann::ordered_json &body,
                      QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok);
    void route(const QHttpServerRequest &request, const HttpHead &head, QTcpSocket *socket);

    void openStream(const QHttpServerRequest &request, const HttpHead &head, QTcpSocket *socket);
    void broadcast(const QByteArray &event);
    void jobRecorded(const PrintJob &job);
    void hubChanged();
    void snapshotPrinters();

    PrinterHub *m_hub;
    GuardedHttpListener *m_listener;
    QString m_error;

    QList<QPointer<QTcpSocket>> m_streams;
    QList<QPointer<QTcpSocket>> m_streamedReplies;
    // Streams whose opening replay is still being written.
    std::map<QTcpSocket *, class StreamReplay *> m_replays;
    // What the streams last heard of each printer, to tell what changed.
    std::map<qint64, std::string> m_streamedPrinters;
    AddressMode m_streamedAddressMode = AddressMode::port;
    QTimer m_heartbeat;
};
