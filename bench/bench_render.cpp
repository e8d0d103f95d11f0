#include "bench_support.h"
#include "decode/escpos_decoder.h"
#include "render/receipt_renderer.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

// The sample kitchen ticket on 80 mm paper, laid out and drawn.
void renderSample(benchmark::State &state)
{
    const TicketPtr ticket = EscPosDecoder::decode(sampleTicketBytes(3, QTime(12, 0, 0)));
    const ReceiptRenderer renderer(ReceiptGeometry::forPaper(80));
    benchmark::DoNotOptimize(renderer.render(*ticket)); // the fonts load once, outside the figure
    for (auto _ : state)
        benchmark::DoNotOptimize(renderer.render(*ticket));
}
BENCHMARK(renderSample)->Unit(benchmark::kMillisecond);

// The largest picture a print carries, 4096 x 40000 dots, stretched to the
// paper: the time, and the memory the drawing adds beyond the picture itself.
void renderHugeRaster(benchmark::State &state)
{
    const auto ticket = std::make_shared<const DecodedTicket>(
        QList<DecodedLine>{}, true, QStringList{},
        QList<RasterImage>{RasterImage(4096, 40000, QByteArray(512 * 40000, char(0x5A)))});
    const ReceiptRenderer renderer(ReceiptGeometry::forPaper(80));
    const qint64 before = residentKiB();
    qint64 peak = before;
    for (auto _ : state) {
        const QImage image = renderer.render(*ticket);
        peak = std::max(peak, residentKiB());
        state.counters["height_dots"] = image.height();
    }
    state.counters["rss_added_MB"] = double(peak - before) / 1024.0;
}
BENCHMARK(renderHugeRaster)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return runBenchmarks<QGuiApplication>(argc, argv);
}
