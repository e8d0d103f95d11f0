#pragma once

#include "net/accept_control.h"

#include "model/models.h"

#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>

#include <functional>
#include <memory>
#include <vector>

class PrinterHub;

// A listening socket that hands each accepted native descriptor to a callback
// instead of wrapping it in a QTcpSocket: only the raw descriptor can tell a
// sender's orderly close from a reset.
class LanServer : public QTcpServer
{
    Q_OBJECT

public:
    using Handler = std::function<void(qintptr descriptor)>;

    // `resume` decides, on the turn after a batch of accepts, whether to accept again.
    LanServer(Handler handler, std::function<void()> resume, QObject *parent = nullptr);

    // Stops and restarts the accept loop; a paused server leaves new
    // connections in the operating system's backlog.
    void setAccepting(bool accepting);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    Handler m_handler;
    std::function<void()> m_resume;
    AcceptTurn m_turn;
};

// The LAN connections open across all printers, up to a cap. It owns them,
// so a connection outlives the listener that accepted it: a print under way
// when its printer goes offline is still recorded.
class LanConnectionPool : public QObject
{
    Q_OBJECT

public:
    LanConnectionPool(int cap, QObject *parent = nullptr);
    ~LanConnectionPool() override;

    int openCount() const { return m_open; }
    bool accepting() const { return m_open < m_cap; }
    // The places one listening printer may hold: an equal part of the cap,
    // so that connections to one printer cannot lock out the others.
    int share() const { return std::max(1, m_cap / std::max(1, m_listeners)); }
    void listenerOpened() { ++m_listeners; }
    void listenerClosed() { --m_listeners; }

    void opened();
    void closed();

    // The bytes of prints under way that connections keep for the journal,
    // across all of them. Past the budget a print is still decoded, but its
    // bytes are not kept: 1000 senders of 32 MiB must not hold 32 GB.
    static constexpr qint64 rawBudget = qint64(256) << 20;
    bool keepRaw(qint64 bytes);
    void releaseRaw(qint64 bytes) { m_rawBytes -= bytes; }

Q_SIGNALS:
    // The cap was reached, or room came free again.
    void acceptingChanged(bool accepting);

private:
    int m_cap;
    int m_open = 0;
    int m_listeners = 0;
    qint64 m_rawBytes = 0;
};

// One LAN printer's listening socket. Each connection it accepts decodes the
// bytes as they arrive and, at the end, hands the print to the hub. In drop
// mode a connection is closed as soon as it is accepted and recorded as a
// failure. A printer of the faithful profile (when the connection is
// accepted) also answers status requests on the open connection, sends
// automatic status when asked to, and opens its drawer when told; a basic
// one never writes to the POS.
class LanListener : public QObject
{
    Q_OBJECT

public:
    // `printer` is the hub's own entry, read for its address, label and mode.
    LanListener(PrinterHub *hub, std::shared_ptr<const FakePrinter> printer, LanConnectionPool *pool,
                QObject *parent = nullptr);

    // Listens on the printer's host and port; false with errorString() when that fails.
    bool listen();
    QString errorString() const { return m_error; }
    // The same for the window, in its language.
    QString reason() const { return m_reason; }

    // Stops listening; connections already open go on to their end.
    void close();
    ~LanListener() override;

private:
    void accept(qintptr descriptor);
    // Accepts while the printer holds less than its share of the places, or
    // holds an idle connection that a new one may take the place of.
    void updateAccepting();

    PrinterHub *m_hub;
    std::shared_ptr<const FakePrinter> m_printer;
    // The hub's end may take the pool before its listeners.
    QPointer<LanConnectionPool> m_pool;
    // This printer's connections still open, oldest first; shared with
    // them, as they may outlive the listener.
    std::shared_ptr<std::vector<QObject *>> m_open = std::make_shared<std::vector<QObject *>>();
    LanServer *m_server = nullptr;
    QTimer *m_shareRetry = nullptr; // while the printer's share is taken
    QString m_error;
    QString m_reason;
};
