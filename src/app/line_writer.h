#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QThread;

// Makes lines and writes them to a stream from a thread of its own, so that
// neither a reader that stops reading (a full pipe) nor the making of a huge
// line stops the event loop. A short line that meets an empty queue and a
// stream with room for it (a file, or an empty pipe) is made and
// written by the caller at once, which spares the hand-off. What waits is
// bounded: past the bound new lines are skipped, and once lines are taken
// again one diagnostic on standard error says how many were lost.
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

    // Lines up to this size are short: one may be made and written by the
    // caller itself, and each is written whole; a longer one is written in
    // the pieces it is made in.
    static constexpr size_t shortLineBytes = size_t(64) << 10;

    // Takes a piece of a line; false when it could not be written.
    using Emit = std::function<bool(std::string_view)>;
    // Makes one line (without its line feed) by handing its pieces in order
    // to `emit`; false when a piece was refused. A large line is written
    // piece by piece, so it never needs to exist whole.
    using Make = std::function<bool(const Emit &emit)>;

    // Queues one line made by `make`, which must only read what it holds (on
    // the writer's thread, or here for a short line that can be written at
    // once); `size` is about the line's length and counts against the bound.
    // A line that meets an empty queue is always taken, however long. Called
    // from one thread only.
    void write(Make make, size_t size);
    // From now on, of the short lines that would be written at once, only
    // the first after a flush() is; the others are gathered and written
    // together at the next flush(). An event loop that flushes before it
    // waits writes a print alone at once, and the lines of a burst that one
    // turn handled with one more system call and one more wake-up of the
    // reader, instead of one each. Where the machine has cores to spare
    // (`onThread`), the gathered lines are made by the writer's thread, not
    // by the caller: under a burst their making is a good part of the loop's
    // time per print. A lone gathered line is still made by the caller, as
    // waking the thread would keep its reader waiting longer.
    void gatherShortLines(bool onThread)
    {
        m_gathering = true;
        m_gatherOnThread = onThread;
    }
    // Writes the lines gathered so far (or queues them, when the stream has
    // no room for them now).
    void flush();

private:
    struct Queue;
    std::shared_ptr<Queue> m_queue;
    QThread *m_thread = nullptr;
    // Gathered lines, each with its line feed; only the caller's thread
    // touches them. They always come after every line of the queue.
    bool m_gathering = false;
    bool m_gatherOnThread = false;
    bool m_turnWrote = false; // a line went out since the last flush
    std::string m_gathered; // made here
    std::vector<std::pair<Make, size_t>> m_deferred; // for the thread to make
};
