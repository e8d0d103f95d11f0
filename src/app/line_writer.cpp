#include "line_writer.h"

#include "diagnostics.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <deque>
#include <utility>

namespace {

constexpr int drainOnExitMs = 2000;

} // namespace

// Shared with the thread, which may outlive the writer at exit.
struct LineWriter::Queue
{
    std::FILE *stream = nullptr;
    size_t bound = 0;
    QMutex mutex;
    QWaitCondition wake;
    std::deque<std::pair<std::function<std::string()>, size_t>> lines;
    size_t queuedBytes = 0;
    size_t skipped = 0;
    bool stopping = false;
    bool broken = false; // the reader has gone: nothing more is written

    // Makes and writes the lines as they come; the stream is flushed each
    // time the queue runs dry, so a burst of lines goes out in few writes.
    void run()
    {
        QMutexLocker lock(&mutex);
        for (;;) {
            while (lines.empty() && !stopping)
                wake.wait(&mutex);
            if (lines.empty())
                break;
            auto [make, size] = std::move(lines.front());
            lines.pop_front();
            queuedBytes -= size;
            const size_t lost = std::exchange(skipped, 0);
            const bool last = lines.empty();
            const bool write = !broken;
            lock.unlock();
            if (lost > 0) {
                writeLine(stderr, "quillet: standard output was not read; " + std::to_string(lost)
                                      + (lost == 1 ? " line was" : " lines were") + " skipped");
            }
            bool written = true;
            if (write) {
                std::string text = make();
                text += '\n';
                written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
                if (last)
                    written = std::fflush(stream) == 0 && written;
            }
            lock.relock();
            broken = broken || !written;
        }
    }
};

LineWriter::LineWriter(std::FILE *stream, size_t bound) : m_queue(std::make_shared<Queue>())
{
    std::fflush(stream);
    m_queue->stream = stream;
    m_queue->bound = bound;
    m_thread = QThread::create([queue = m_queue] { queue->run(); });
    m_thread->start();
}

LineWriter::~LineWriter()
{
    {
        QMutexLocker lock(&m_queue->mutex);
        m_queue->stopping = true;
        m_queue->wake.wakeOne();
    }
    if (m_thread->wait(QDeadlineTimer(drainOnExitMs)))
        delete m_thread;
}

void LineWriter::write(std::function<std::string()> make, size_t size)
{
    QMutexLocker lock(&m_queue->mutex);
    if (!m_queue->lines.empty() && m_queue->queuedBytes + size > m_queue->bound) {
        ++m_queue->skipped;
        return;
    }
    m_queue->queuedBytes += size;
    m_queue->lines.emplace_back(std::move(make), size);
    m_queue->wake.wakeOne();
}
