#include "bench_support.h"
#include "item_lookup.h"
#include "hub/printer_hub.h"
#include "hub/sample_ticket.h"
#include "ui_setup.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <thread>

#include <sys/resource.h>

namespace {

double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Below the ephemeral range, as in the other benchmarks.
const PortPlan plan{29700, 29755};

struct Window
{
    PrinterHub hub{plan};
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;

    Window()
    {
        hub.init();
        loadWindow(engine, hub);
        window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    }

    // 20 printers and a full journal of their test prints.
    void fillJournal()
    {
        while (hub.printerCount() < 20)
            hub.createPrinter(QStringLiteral("USB"), 80, PrinterType::usb);
        for (int i = 0; i < PrinterHub::maxJobs; ++i)
            hub.testPrint(3 + i % 18);
    }

    // Selects a section and returns the milliseconds until its first frame.
    double open(const QString &section)
    {
        QQuickItem *nav = findItem(window->contentItem(), QStringLiteral("nav_") + section);
        bool swapped = false;
        const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
        QElapsedTimer clock;
        clock.start();
        QMetaObject::invokeMethod(nav, "tapped");
        while (!swapped)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QObject::disconnect(connection);
        return double(clock.nsecsElapsed()) / 1e6;
    }
};

// 20 printers and a full journal: the first frame of the journal section.
void journalOpens(benchmark::State &state)
{
    Window w;
    w.fillJournal();
    for (auto _ : state) {
        w.open(QStringLiteral("printers"));
        state.counters["first_frame_ms"] = w.open(QStringLiteral("journal"));
    }
    // Scrolled to the end, the list holds only the rows in view.
    QQuickItem *list = findItem(w.window->contentItem(), QStringLiteral("journalList"));
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    for (int i = 0; i < 5; ++i) {
        w.window->update();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    int built = 0;
    const QList<QQuickItem *> rows = list->property("contentItem").value<QQuickItem *>()->childItems();
    for (QQuickItem *row : rows)
        built += row->property("printerLabel").isValid() ? 1 : 0;
    state.counters["rows_built_at_end"] = built;
    state.counters["rows_in_journal"] = w.hub.jobCount();
}
BENCHMARK(journalOpens)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 LAN prints within one second while the window is shown: the longest
// stall of the event loop, the longest time between two frames and the
// processor time the process spent on the burst (the sender's included).
void measureBurst(benchmark::State &state, Window &w)
{
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longestStall = 0;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longestStall = std::max(longestStall, now - last);
            last = now;
        });
        qint64 lastFrame = 0;
        qint64 longestFrameGap = 0;
        const auto frames = QObject::connect(w.window, &QQuickWindow::frameSwapped, [&] {
            const qint64 now = clock.nsecsElapsed();
            longestFrameGap = std::max(longestFrameGap, now - lastFrame);
            lastFrame = now;
        });
        const QByteArray ticket = sampleTicketBytes(1, QTime(12, 0, 0));
        // Counted by the printers' own tallies, which a full journal does not cap.
        const auto printed = [&w] { return w.hub.printer(1)->ticketCount + w.hub.printer(2)->ticketCount; };
        const qint64 before = printed();
        const double cpuBefore = processCpuMs();
        clock.start();
        probe.start(1);
        std::thread sender([&] {
            for (int i = 0; i < 200; ++i) {
                printOnce(plan.lanBasePort + (i % 2), ticket);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        // Frames are asked for as a screen would, and the loop sleeps when
        // it has nothing to do, so the processor time is the burst's cost.
        QTimer screen;
        QObject::connect(&screen, &QTimer::timeout, w.window, [&w] { w.window->update(); });
        screen.start(16);
        QEventLoop loop;
        QTimer done;
        QObject::connect(&done, &QTimer::timeout, &loop, [&] {
            if (printed() >= before + 200 && clock.elapsed() >= 1100)
                loop.quit();
        });
        done.start(20);
        loop.exec();
        sender.join();
        QObject::disconnect(frames);
        state.counters["longest_stall_ms"] = double(longestStall) / 1e6;
        state.counters["longest_frame_gap_ms"] = double(longestFrameGap) / 1e6;
        state.counters["cpu_ms"] = processCpuMs() - cpuBefore;
    }
}

// The burst on the live screens.
void printBurst(benchmark::State &state)
{
    Window w;
    w.open(QStringLiteral("screens"));
    measureBurst(state, w);
}
BENCHMARK(printBurst)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The burst on the journal screen with the journal already full: every new
// entry pushes the oldest out.
void printBurstFullJournal(benchmark::State &state)
{
    Window w;
    w.fillJournal();
    w.open(QStringLiteral("journal"));
    measureBurst(state, w);
}
BENCHMARK(printBurstFullJournal)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A print on the live screen: the first frame that shows it, and the memory it adds.
void firstPaint(benchmark::State &state, const QByteArray &print)
{
    Window w;
    w.open(QStringLiteral("screens"));
    for (auto _ : state) {
        const qint64 before = residentKiB();
        std::thread sender([&] { printOnce(plan.lanBasePort, print); });
        while (w.hub.jobCount() == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        sender.join();
        // The print is recorded; measure until the frame that shows it.
        bool shown = false;
        const auto connection = QObject::connect(w.window, &QQuickWindow::frameSwapped, [&] {
            shown = findItem(w.window->contentItem(), QStringLiteral("receiptView")) != nullptr;
        });
        QElapsedTimer clock;
        clock.start();
        while (!shown) {
            w.window->update();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QObject::disconnect(connection);
        state.counters["first_paint_ms"] = double(clock.nsecsElapsed()) / 1e6;
        state.counters["rss_added_MB"] = double(residentKiB() - before) / 1024.0;
        state.counters["print_MB"] = double(print.size()) / (1 << 20);
    }
}

// A 4096 x 40000 raster.
void hugeRaster(benchmark::State &state)
{
    QByteArray print("\x1d" "v0\x00\x00\x02\x40\x9c", 8);
    print += QByteArray(512 * 40000, '\x5a');
    firstPaint(state, print);
}
BENCHMARK(hugeRaster)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A long report: 40,000 short lines (440 KB), far more than the window shows.
void tallReport(benchmark::State &state)
{
    QByteArray print = "\x1b@";
    for (int i = 0; i < 40000; ++i)
        print += "Mehsul " + QByteArray::number(i) + "\n";
    firstPaint(state, print);
}
BENCHMARK(tallReport)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Measured as the tests run: offscreen, with the software renderer.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    return runBenchmarks<QGuiApplication>(argc, argv);
}
