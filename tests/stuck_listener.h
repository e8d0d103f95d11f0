#pragma once

#include <QTest>

#ifdef Q_OS_UNIX
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <vector>

// A listener whose accept queue is full, so further connection attempts hang
// until they time out. Unix only: Winsock refuses a connection when the
// queue is full instead of leaving it unanswered.
class StuckListener
{
public:
#ifdef Q_OS_UNIX
    static constexpr bool available = true;

    StuckListener(const char *address, quint16 port)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &where.sin_addr);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&where), sizeof where);
        ::listen(m_listener, 0);
        for (int i = 0; i < 3; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr *>(&where), sizeof where);
            m_fillers.push_back(fd);
        }
        QTest::qWait(50);
    }
    ~StuckListener()
    {
        for (int fd : m_fillers)
            ::close(fd);
        ::close(m_listener);
    }

private:
    int m_listener;
    std::vector<int> m_fillers;
#else
    static constexpr bool available = false;

    StuckListener(const char *, quint16) {}
#endif

public:
    static constexpr const char *unavailable = "Winsock refuses a connection past a full accept queue; none hangs";
};
