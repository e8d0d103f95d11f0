#include "line_writer.h"

#include "diagnostics.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <cerrno>
#include <unistd.h>

namespace {

constexpr auto drainOnExit = std::chrono::seconds(2);

} // namespace

// Shared with the thread, which may outlive the writer at exit.
struct LineWriter::Queue
{
    int fd = -1;
    size_t bound = 0;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable drained;
    struct Line
    {
        std::function<std::string()> make;
        size_t size;
    };
    std::deque<Line> lines;
    size_t queuedBytes = 0;
    size_t skipped = 0;
    bool stopping = false;
    bool broken = false; // the reader has gone: nothing more is written
    bool finished = false;

    // Straight to the descriptor, not through stdio, whose lock a blocked
    // write would hold while exit() flushes the streams.
    bool writeAll(const std::string &text)
    {
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n > 0)
                done += size_t(n);
            else if (n < 0 && errno != EINTR)
                return false;
        }
        return true;
    }

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !lines.empty(); });
            if (lines.empty())
                break;
            Line line = std::move(lines.front());
            lines.pop_front();
            queuedBytes -= line.size;
            lock.unlock();
            bool written = false;
            if (!broken) {
                std::string text = line.make();
                text += '\n';
                written = writeAll(text);
            }
            line.make = nullptr; // what it held goes now, not at the next line
            lock.lock();
            broken = broken || !written;
        }
        finished = true;
        drained.notify_all();
    }

    void reportSkipped()
    {
        size_t count = 0;
        {
            std::lock_guard lock(mutex);
            std::swap(count, skipped);
        }
        if (count > 0) {
            writeLine(stderr, "quillet: standard output was not read; " + std::to_string(count)
                                  + (count == 1 ? " line was" : " lines were") + " skipped");
        }
    }
};

LineWriter::LineWriter(std::FILE *stream, size_t bound) : m_queue(std::make_shared<Queue>())
{
    std::fflush(stream);
    m_queue->fd = ::fileno(stream);
    m_queue->bound = bound;
    std::thread([queue = m_queue] { queue->run(); }).detach();
}

LineWriter::~LineWriter()
{
    std::unique_lock lock(m_queue->mutex);
    m_queue->stopping = true;
    m_queue->wake.notify_one();
    m_queue->drained.wait_for(lock, drainOnExit, [this] { return m_queue->finished; });
    lock.unlock();
    m_queue->reportSkipped();
}

void LineWriter::write(std::function<std::string()> make, size_t size)
{
    {
        std::lock_guard lock(m_queue->mutex);
        if (!m_queue->lines.empty() && m_queue->queuedBytes + size > m_queue->bound) {
            ++m_queue->skipped;
            return;
        }
        m_queue->queuedBytes += size;
        m_queue->lines.push_back({std::move(make), size});
    }
    m_queue->reportSkipped();
    m_queue->wake.notify_one();
}
