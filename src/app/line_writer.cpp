#include "line_writer.h"

#include "model/diagnostics.h"
#include "platform/platform.h"

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace {

constexpr auto drainOnExit = std::chrono::seconds(2);
// What is gathered before a write: the lines of a burst go out together.
constexpr size_t writeBytes = size_t(64) << 10;

} // namespace

// Shared with the thread, which may outlive the writer at exit.
struct LineWriter::Queue
{
    std::FILE *stream = nullptr;
    size_t bound = 0;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable drained;
    struct Line
    {
        Make make;
        size_t size;
    };
    std::deque<Line> lines;
    size_t queuedBytes = 0;
    size_t skipped = 0;
    bool stopping = false;
    bool finished = false;

    // Straight to the descriptor, not through stdio, whose lock a blocked
    // write would hold while exit() flushes the streams.
    bool writeAll(std::string_view text) const
    {
        return platform::writeAll(stream, text.data(), qint64(text.size()));
    }

    void run()
    {
        std::string text;
        bool broken = false; // the reader has gone: nothing more is written
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !lines.empty(); });
            if (lines.empty())
                break;
            Line line = std::move(lines.front());
            lines.pop_front();
            queuedBytes -= line.size;
            const bool more = !lines.empty();
            lock.unlock();
            if (!broken) {
                const Emit emit = [&](std::string_view piece) {
                    text.append(piece);
                    if (text.size() < writeBytes)
                        return true;
                    const bool written = writeAll(text);
                    text.clear();
                    return written;
                };
                broken = !line.make(emit);
                text += '\n';
                // The lines that wait go out with this one.
                if (!broken && (!more || text.size() >= writeBytes))
                    broken = !writeAll(text);
            }
            if (broken || !more)
                text.clear();
            // What it held goes now, not with the next line.
            line = {};
            lock.lock();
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
    // A reader that closes its end of a pipe loses the lines, not the process.
    platform::prepareOutput(stream);
    m_queue->stream = stream;
    m_queue->bound = bound;
    m_thread = QThread::create([queue = m_queue] { queue->run(); });
    m_thread->start();
}

LineWriter::~LineWriter()
{
    std::unique_lock lock(m_queue->mutex);
    m_queue->stopping = true;
    m_queue->wake.notify_one();
    const bool finished = m_queue->drained.wait_for(lock, drainOnExit, [this] { return m_queue->finished; });
    lock.unlock();
    m_queue->reportSkipped();
    // A thread still blocked in a write to a reader that stopped is left
    // to the process's end, with the queue it shares.
    if (finished) {
        m_thread->wait();
        delete m_thread;
    }
}

void LineWriter::write(Make make, size_t size)
{
    Queue &queue = *m_queue;
    {
        std::lock_guard lock(queue.mutex);
        if (!queue.lines.empty() && queue.queuedBytes + size > queue.bound) {
            ++queue.skipped;
            return;
        }
        queue.queuedBytes += size;
        queue.lines.push_back({std::move(make), size});
    }
    queue.reportSkipped();
    queue.wake.notify_one();
}
