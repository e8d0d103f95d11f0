#pragma once

#include <QTcpServer>
#include <QTimer>

#include <functional>

// QTcpServer's own pending-connection limit; it matters only while accepting is on.
inline constexpr int acceptBatch = 30;
// The listen backlog asked for; the system caps it at its own limit.
inline constexpr int listenBacklog = 4096;

// Pauses or resumes accepting on a listener that caps its open connections.
// QTcpServer keeps accepting in a loop until the backlog is empty, and it
// checks only the pending-connection limit between two accepts; a limit of 0
// ends the loop right after the connection that reached the cap.
inline void setAccepting(QTcpServer &server, bool accepting)
{
    server.setMaxPendingConnections(accepting ? acceptBatch : 0);
    if (accepting)
        server.resumeAccepting();
    else
        server.pauseAccepting();
}

// Counts a listener's accepts in one turn of the event loop. QTcpServer
// accepts until the backlog is empty, which a sender faster than the loop
// never lets happen, and the loop serves nothing else meanwhile: after
// acceptBatch connections the accept loop ends, and `resume` runs on the
// next turn to accept again as the listener's state allows.
class AcceptTurn
{
public:
    void accepted(QTcpServer &server, const std::function<void()> &resume)
    {
        if (++m_count != acceptBatch)
            return;
        server.setMaxPendingConnections(0);
        QTimer::singleShot(0, &server, [this, resume] {
            m_count = 0;
            resume();
        });
    }

private:
    int m_count = 0;
};

// The connection places of the bridge and the control API; the LAN printers
// share theirs (PrinterHub::maxOpenConnections).
inline constexpr int bridgeConnectionCap = 256;
inline constexpr int apiConnectionCap = 64;

// A listener's connection cap made to fit the process's open-file limit. All
// caps together and a reserve for the program's own files must stay below
// it: a listener whose accept fails for want of descriptors is not reliably
// paused by Qt 6.4 and would try again at once, round after round. Each cap
// shrinks in proportion, to no fewer than `least` places.
int fittedConnectionCap(int cap, int least);
