#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class QThread;

// Closes descriptors on a thread of its own. Closing a TCP connection is
// the costliest step of a short print (the kernel sends the FIN and tears
// the socket down in the caller's time); under a burst, on a machine with
// cores to spare, the event loop hands it over and goes on with the next
// print. Called from one thread only.
class DescriptorCloser
{
public:
    // `threaded` false: close() closes at once, no thread is started.
    explicit DescriptorCloser(bool threaded);
    // Closes what still waits before it returns.
    ~DescriptorCloser();
    DescriptorCloser(const DescriptorCloser &) = delete;
    DescriptorCloser &operator=(const DescriptorCloser &) = delete;

    // The descriptor is the closer's from now on: the caller must not use
    // it again (its number may be given to the next connection only once it
    // is closed, so nothing the caller still holds can reach another socket).
    void close(int fd);
    // A new turn of the event loop: its first descriptor is closed at once,
    // the rest go to the thread. A print alone gains nothing from the
    // hand-off, whose wake-up of the thread slowed one print after another
    // by a tenth; the prints of a burst come many to a turn.
    void newTurn() { m_closedThisTurn = false; }

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<int> m_waiting;
    bool m_stopping = false;
    bool m_closedThisTurn = false; // only the caller's thread touches it
    std::unique_ptr<QThread> m_thread;
};
