#pragma once

#include <QTcpServer>

#include <functional>

// A listening socket that hands each accepted native descriptor to a callback
// instead of wrapping it in a QTcpSocket: only the raw descriptor can tell a
// sender's orderly close from a reset.
class LanServer : public QTcpServer
{
    Q_OBJECT

public:
    using Handler = std::function<void(qintptr descriptor)>;

    explicit LanServer(Handler handler, QObject *parent = nullptr);

    // Stops and restarts the accept loop; a paused server leaves new
    // connections in the operating system's backlog.
    void setAccepting(bool accepting);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    Handler m_handler;
};

// Raises the soft limit of open files to the hard one, so that the connection
// cap, not the default limit of 1024, decides how many prints are open at once.
void raiseOpenFileLimit();
