#pragma once

#include <cstdio>
#include <memory>
#include <string>

// Writes lines to a stream from a thread of its own, so that a reader that
// stops reading (a full pipe) never stops the event loop. What waits is
// bounded: past the bound new lines are skipped, and once lines are taken
// again one diagnostic on standard error says how many were lost.
class LineWriter
{
public:
    static constexpr size_t defaultBound = size_t(64) << 20;

    explicit LineWriter(std::FILE *stream, size_t bound = defaultBound);
    // Gives what still waits a moment to be written. A reader that has
    // stopped cannot hold the process: the thread is then left behind.
    ~LineWriter();
    LineWriter(const LineWriter &) = delete;
    LineWriter &operator=(const LineWriter &) = delete;

    // Queues one line (without its line feed). A line that meets an empty
    // queue is always taken, however long.
    void write(std::string line);

private:
    struct Queue;
    std::shared_ptr<Queue> m_queue;
};
