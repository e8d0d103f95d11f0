#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class EventStream;
class GuardedHttpListener;
struct HttpHead;
class PrintJob;
class PictureWorker;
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
class ControlApi : public QObject
{
public:
    static constexpr quint16 defaultPort = 9556;
    // Event streams and long journal replies open at once; a new one closes
    // the oldest. The other connections' places stay for ordinary requests.
    static constexpr qsizetype maxLongReplies = 32;

    explicit ControlApi(PrinterHub *hub, QObject *parent = nullptr);
    ~ControlApi() override;

    // Binds 127.0.0.1 only; false with errorString() when that fails.
    bool listen(quint16 port);
    QString errorString() const { return m_error; }

    // Makes the pictures of /api/journal/{seq}/receipt.png; the core draws
    // nothing itself.
    void setReceiptPicture(std::function<QByteArray(const PrintJob &job, qint64 paperMm)> picture);

private:
    // False when the connection now carries an event stream or a long reply.
    bool handleRequest(const HttpHead &head, QTcpSocket *socket);
    void route(const HttpHead &head, QTcpSocket *socket);
    void drawReceipt(const HttpHead &head, QTcpSocket *socket, const PrintJob &job, qint64 paperMm);

    PrinterHub *m_hub;
    GuardedHttpListener *m_listener;
    EventStream *m_events;
    QString m_error;
    // Draws the pictures off the event loop: a tall printout takes seconds.
    PictureWorker *m_pictures;
    // Connections still receiving a journal reply too large to send at once.
    QList<QPointer<QTcpSocket>> m_streamedReplies;
    // Those and the event streams, oldest first: they have places of their
    // own, so that they never take the places of ordinary requests.
    QList<QPointer<QTcpSocket>> m_longReplies;
};
