#pragma once

#include <QTcpServer>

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
