/*
 * Takes descriptor closes off the caller's thread through a list guarded by one mutex, except for
 * the first close of each turn, which the caller does itself.
 */
#include "net/descriptor_closer.h"

#include <QThread>

#include <unistd.h>

DescriptorCloser::DescriptorCloser(bool threaded)
{
    if (threaded) {
        m_thread.reset(QThread::create([this] { run(); }));
        m_thread->start();
    }
}

DescriptorCloser::~DescriptorCloser()
{
    if (!m_thread)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread->wait();
}

void DescriptorCloser::close(int fd)
{
    if (!m_thread || !m_closedThisTurn) {
        m_closedThisTurn = true;
        ::close(fd);
        return;
    }
    bool wasIdle;
    {
        std::lock_guard lock(m_mutex);
        wasIdle = m_waiting.empty();
        m_waiting.push_back(fd);
    }
    // A thread that has descriptors waiting is awake or about to be.
    if (wasIdle)
        m_wake.notify_one();
}

void DescriptorCloser::run()
{
    std::vector<int> closing;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        // Empty here means stopping. A stop with descriptors still waiting closes those first and
        // returns on the next round.
        if (m_waiting.empty())
            return;
        closing.swap(m_waiting);
        // Unlocked while closing, so that a caller adding a descriptor does not wait for the
        // kernel.
        lock.unlock();
        for (int fd : closing)
            ::close(fd);
        closing.clear();
        lock.lock();
    }
}
