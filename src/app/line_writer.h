#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>

class QThread;

// Makes lines and writes them to a stream from a thread of its own, so that
// neither a reader that stops reading (a full pipe) nor the making of a huge
// line stops the event loop. What waits is bounded: past the bound new lines
// are skipped, and once lines are taken again one diagnostic on standard
// error says how many were lost.
class LineWriter
{
public:
    // `bound` counts the lines that wait, not the one being made and written.
    LineWriter(std::FILE *stream, size_t bound);
    // Gives what still waits a moment to be written. A reader that has
    // stopped cannot hold the process: the thread is then left behind.
    ~LineWriter();
    LineWriter(const LineWriter &) = delete;
    LineWriter &operator=(const LineWriter &) = delete;

    // Takes a piece of a line; false when it could not be written.
    using Emit = std::function<bool(std::string_view)>;
    // Makes one line (without its line feed) by handing its pieces in order
    // to `emit`; false when a piece was refused. A large line is written
    // piece by piece, so it never needs to exist whole.
    using Make = std::function<bool(const Emit &emit)>;

    // Queues one line made by `make` on the writer's thread, which must only
    // read what it holds; `size` is about the line's length and counts
    // against the bound. A line that meets an empty queue is always taken,
    // however long.
    void write(Make make, size_t size);

private:
    struct Queue;
    std::shared_ptr<Queue> m_queue;
    QThread *m_thread = nullptr;
};
