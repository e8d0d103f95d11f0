#include "line_writer.h"

#include "model/diagnostics.h"

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr auto drainOnExit = std::chrono::seconds(2);
// A pipe's page: its capacity is counted in whole pages, one per write or more.
constexpr size_t pipePage = 4096;
// What an unprivileged process may give a pipe by default on Linux.
constexpr size_t preferredPipeBytes = size_t(1) << 20;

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
        Make make;
        size_t size;
        std::string made; // a line made already, when make is empty
    };
    std::deque<Line> lines;
    size_t queuedBytes = 0;
    size_t skipped = 0;
    bool writing = false; // a line is being made or written
    bool stopping = false;
    bool broken = false; // the reader has gone: nothing more is written
    bool finished = false;

    // How the caller may write a short line itself, when nothing waits: a
    // thread hand-off costs a print more than making its line. Only where the
    // write cannot block: a regular file or /dev/null at once, a pipe when
    // it is empty and holds the line; anything else (a terminal, a socket)
    // always goes through the thread. A pipe's room is known only when it is
    // empty: each write may take pages of its own, so bytes waiting say
    // little about how many more it takes.
    enum class Direct { never, always, pipeRoom };
    Direct direct = Direct::never;
    int pipeCapacity = 0;

    void learnDirect()
    {
        struct stat info{};
        if (::fstat(fd, &info) != 0)
            return;
        if (S_ISREG(info.st_mode) || (S_ISCHR(info.st_mode) && info.st_rdev == makedev(1, 3))) {
            direct = Direct::always;
        } else if (S_ISFIFO(info.st_mode)) {
            // A larger pipe takes a large line in a few writes instead of a
            // wake-up of writer and reader every 64 KiB (a 1 MiB text print
            // goes a quarter faster); where the system allows less, the
            // pipe stays as it is.
            if (::fcntl(fd, F_GETPIPE_SZ) < int(preferredPipeBytes))
                ::fcntl(fd, F_SETPIPE_SZ, int(preferredPipeBytes));
            pipeCapacity = ::fcntl(fd, F_GETPIPE_SZ);
            if (pipeCapacity > 0)
                direct = Direct::pipeRoom;
        }
    }

    bool writesNow(size_t bytes) const
    {
        if (direct != Direct::pipeRoom)
            return direct == Direct::always;
        int waiting = -1;
        return bytes + pipePage <= size_t(pipeCapacity) && ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting == 0;
    }

    // For the caller's thread once it has set `writing` and let the lock go
    // (only it queues lines, so the order holds meanwhile): writes `text` if
    // the stream has room for it now, then takes the lock again and clears
    // `writing`. False when the text must wait for the thread instead.
    bool writeIfRoom(std::unique_lock<std::mutex> &lock, std::string_view text)
    {
        const bool now = writesNow(text.size());
        const bool written = now && writeAll(text);
        lock.lock();
        writing = false;
        if (now)
            broken = broken || !written;
        return now;
    }

    // Straight to the descriptor, not through stdio, whose lock a blocked
    // write would hold while exit() flushes the streams.
    bool writeAll(std::string_view text)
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

    // A short line whole, with its line feed, for one write.
    static std::string made(const Make &make)
    {
        std::string text;
        make([&text](std::string_view piece) {
            text.append(piece);
            return true;
        });
        return text;
    }

    void run()
    {
        std::unique_lock lock(mutex);
        // The lines of one wake-up go out together: one write and one
        // wake-up of the reader for a burst, not one each.
        std::vector<Line> batch;
        std::string text;
        for (;;) {
            wake.wait(lock, [this] { return stopping || !lines.empty(); });
            if (lines.empty())
                break;
            size_t batchBytes = 0;
            do {
                batchBytes += lines.front().size;
                queuedBytes -= lines.front().size;
                batch.push_back(std::move(lines.front()));
                lines.pop_front();
            } while (!lines.empty() && batchBytes < shortLineBytes);
            writing = true;
            lock.unlock();
            bool written = !broken;
            for (Line &line : batch) {
                if (!written)
                    break;
                if (line.make && line.size > shortLineBytes) {
                    // Written as it is made: it never exists whole.
                    written = writeAll(text)
                              && line.make([this](std::string_view piece) { return writeAll(piece); })
                              && writeAll("\n");
                    text.clear();
                } else if (line.make) {
                    line.make([&text](std::string_view piece) {
                        text.append(piece);
                        return true;
                    });
                    text += '\n';
                } else if (text.empty()) {
                    // Made already (gathered lines among them): not copied again.
                    line.made += '\n';
                    written = writeAll(line.made);
                } else {
                    text += line.made;
                    text += '\n';
                }
            }
            written = written && writeAll(text);
            text.clear();
            // What they held goes now, not at the next wake-up.
            batch.clear();
            lock.lock();
            writing = false;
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
    m_queue->learnDirect();
    m_thread = QThread::create([queue = m_queue] { queue->run(); });
    m_thread->start();
}

LineWriter::~LineWriter()
{
    flush();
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

void LineWriter::flush()
{
    m_turnWrote = false;
    if (m_deferred.size() == 1) {
        // A turn that handled just two prints (one closing as the next came
        // in, as a lone sender does): its second line is made here, as the
        // first was. A sleeping thread takes longer to wake than the line
        // takes to make, and that wait is its reader's; the thread pays off
        // only when a turn gathers many lines.
        auto [make, size] = std::move(m_deferred.front());
        m_deferred.clear();
        make([this](std::string_view piece) {
            m_gathered.append(piece);
            return true;
        });
        m_gathered += '\n';
    }
    if (!m_deferred.empty()) {
        Queue &queue = *m_queue;
        {
            std::lock_guard lock(queue.mutex);
            for (auto &[make, size] : m_deferred) {
                if (!queue.lines.empty() && queue.queuedBytes + size > queue.bound) {
                    ++queue.skipped;
                    continue;
                }
                queue.queuedBytes += size;
                queue.lines.push_back({std::move(make), size, std::string()});
            }
        }
        m_deferred.clear();
        queue.reportSkipped();
        queue.wake.notify_one();
    }
    if (m_gathered.empty())
        return;
    Queue &queue = *m_queue;
    std::unique_lock lock(queue.mutex);
    // Only this thread queues lines, and it gathered them while the queue
    // was idle: it still is, unless the reader has gone.
    if (queue.broken) {
        m_gathered.clear();
        return;
    }
    if (queue.lines.empty() && !queue.writing) {
        queue.writing = true;
        lock.unlock();
        // Written from where they were gathered, which keeps its room for
        // the next turn's.
        if (queue.writeIfRoom(lock, m_gathered)) {
            lock.unlock();
            m_gathered.clear();
            queue.reportSkipped();
            return;
        }
    }
    // A full pipe: the thread waits for room and writes them as one line
    // (it adds the last line feed).
    std::string lines = std::exchange(m_gathered, std::string());
    lines.pop_back();
    queue.queuedBytes += lines.size();
    queue.lines.push_back({nullptr, lines.size(), std::move(lines)});
    lock.unlock();
    queue.reportSkipped();
    queue.wake.notify_one();
}

void LineWriter::write(Make make, size_t size)
{
    Queue &queue = *m_queue;
    std::unique_lock lock(queue.mutex);
    const bool direct = queue.direct != Queue::Direct::never && size <= shortLineBytes && queue.lines.empty()
                        && !queue.writing && !queue.broken;
    if (m_gathering && (m_turnWrote || !direct)) {
        lock.unlock();
        if (direct && m_gatherOnThread) {
            m_deferred.push_back({std::move(make), size});
            return;
        }
        if (direct) {
            make([this](std::string_view piece) {
                m_gathered.append(piece);
                return true;
            });
            m_gathered += '\n';
            if (m_gathered.size() >= shortLineBytes)
                flush();
            return;
        }
        // Any other line comes after the gathered ones.
        flush();
        lock.lock();
    }
    std::string made;
    m_turnWrote = m_gathering;
    // Still direct: a line that is not direct is the only one that let the
    // lock go above.
    if (direct) {
        // Nothing waits and nothing is being written: made and written
        // without the lock.
        queue.writing = true;
        lock.unlock();
        made = Queue::made(make);
        made += '\n';
        if (queue.writeIfRoom(lock, made)) {
            lock.unlock();
            queue.reportSkipped();
            return;
        }
        // A full pipe: the thread waits for room instead of the caller.
        made.pop_back();
        make = nullptr;
    } else if (!queue.lines.empty() && queue.queuedBytes + size > queue.bound) {
        ++queue.skipped;
        return;
    }
    queue.queuedBytes += size;
    queue.lines.push_back({std::move(make), size, std::move(made)});
    lock.unlock();
    queue.reportSkipped();
    queue.wake.notify_one();
}
