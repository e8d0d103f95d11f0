#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

class QThread;

// Makes lines and writes them to a stream from a thread of its own, so that
// neither a reader that stops reading (a full pipe) nor the making of a huge
// line stops the event loop. What waits is bounded: past the bound new lines
// are skipped, and once lines are taken again one diagnostic on standard
// error says how many were lost.
class LineWriter
{
public:
    // `bound` is about how many bytes of lines may wait.
    LineWriter(std::FILE *stream, size_t bound);
    // Gives what still waits a moment to be written. A reader that has
    // stopped cannot hold the process: the thread, blocked in its write, is
    // then left to the process's end.
    ~LineWriter();
    LineWriter(const LineWriter &) = delete;
    LineWriter &operator=(const LineWriter &) = delete;

    // Queues the line `make` makes (without its line feed). `make` runs on
    // the writer's thread and must only read what it holds; `size` is about
    // the line's length and counts against the bound. A line that meets an
    // empty queue is always taken, however long.
    void write(std::function<std::string()> make, size_t size);

private:
    struct Queue;
    std::shared_ptr<Queue> m_queue;
    QThread *m_thread;
};
