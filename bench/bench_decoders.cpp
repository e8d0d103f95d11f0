#include "bench_support.h"
#include "decode/bridge_decoder.h"
#include "decode/escpos_decoder.h"
#include "decode/print_stream.h"
#include "model/hex_dump.h"
#include "hub/sample_ticket.h"
#include "model/ticket_json.h"

#include <QTime>

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

namespace {

// About 1 MiB of receipt lines with the style commands a POS sends around them.
QByteArray textHeavyStream()
{
    QByteArray out("\x1b@");
    int i = 0;
    while (out.size() < 1024 * 1024) {
        out += "\x1b" "a";
        out += char(i % 3);
        out += "\x1b" "E";
        out += char(i % 2);
        out += "\x1d!";
        out += char((i % 4) ? 0x00 : 0x11);
        out += "Item " + QByteArray::number(i) + " x Tike kabab with ayran      12.50\n";
        ++i;
    }
    out += "\x1d" "V\x01";
    return out;
}

// One 512-byte x 4000-row raster picture.
QByteArray rasterHeavyStream()
{
    QByteArray out("\x1b@\x1d" "v0\x00\x00\x02\xa0\x0f", 10);
    out += QByteArray(512 * 4000, '\x5a');
    out += "\x1d" "V\x01";
    return out;
}

void decodeText(benchmark::State &state)
{
    const QByteArray input = textHeavyStream();
    for (auto _ : state)
        benchmark::DoNotOptimize(EscPosDecoder::decode(input));
    state.SetBytesProcessed(state.iterations() * input.size());
}
BENCHMARK(decodeText)->Unit(benchmark::kMillisecond);

// The baseline of the two above, run beside them: a plain loop over the
// same bytes that counts the control bytes, the least a decoder must do.
void textByteLoop(benchmark::State &state)
{
    const QByteArray input = textHeavyStream();
    for (auto _ : state) {
        qsizetype controls = 0;
        for (const char c : input)
            controls += static_cast<unsigned char>(c) < 0x20;
        benchmark::DoNotOptimize(controls);
    }
    state.SetBytesProcessed(state.iterations() * input.size());
}
BENCHMARK(textByteLoop)->Unit(benchmark::kMillisecond);

TicketPtr decodeFaithful(const QByteArray &input)
{
    PrintStream stream(PrinterProfile::faithful);
    stream.feed(input);
    return stream.finish();
}

// The same text as a real printer reads it: styles per character, the code page.
void decodeTextFaithful(benchmark::State &state)
{
    const QByteArray input = textHeavyStream();
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeFaithful(input));
    state.SetBytesProcessed(state.iterations() * input.size());
}
BENCHMARK(decodeTextFaithful)->Unit(benchmark::kMillisecond);

// The same receipt lines as a POS sends them to a Star printer: Star's
// alignment, emphasis and size commands, each handed on as ESC/POS.
void decodeTextStar(benchmark::State &state)
{
    QByteArray input("\x1b@");
    for (int i = 0; input.size() < 1024 * 1024; ++i) {
        input += "\x1b\x1d" "a";
        input += char(i % 3);
        input += (i % 2) ? "\x1b" "E" : "\x1b" "F";
        input += "\x1bi";
        input += char((i % 4) ? 0 : 1);
        input += char((i % 4) ? 0 : 1);
        input += "Item " + QByteArray::number(i) + " x Tike kabab with ayran      12.50\n";
    }
    input += "\x1b" "d\x02";
    for (auto _ : state) {
        PrintStream stream(PrinterProfile::faithful, QString(), 80, Emulation::star);
        stream.feed(input);
        benchmark::DoNotOptimize(stream.finish());
    }
    state.SetBytesProcessed(state.iterations() * input.size());
}
BENCHMARK(decodeTextStar)->Unit(benchmark::kMillisecond);

// A kitchen receipt with a QR code and an EAN-13, as a faithful printer
// decodes it again and again (the symbols come from the cache after the first).
void receiptWithSymbols(benchmark::State &state)
{
    const QByteArray url = "https://divira.az/r/1234";
    // ESC @, a bold centred header, twelve item lines, then the symbols.
    QByteArray input = QByteArray::fromHex("1b401b61011b4501") + "DIVIRA\n" + QByteArray::fromHex("1b45001b6100");
    for (int i = 0; i < 12; ++i)
        input += "Plov x" + QByteArray::number(i) + "                              12.50\n";
    // GS ( k: module 6, the data, print.
    input += QByteArray::fromHex("1d286b0300314306");
    input += QByteArray::fromHex("1d286b") + char(url.size() + 3) + QByteArray::fromHex("00315030") + url;
    input += QByteArray::fromHex("1d286b0300315130");
    // GS h 80, GS w 3, GS H 2, GS k 67 13: EAN-13 with its text under it.
    input += QByteArray::fromHex("1d68501d77031d48021d6b430d") + "4006381333931";
    input += QByteArray::fromHex("1d5601");
    const TicketPtr first = decodeFaithful(input);
    if (first->rasters().size() != 2)
        state.SkipWithError("the symbols were not drawn");
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeFaithful(input));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(receiptWithSymbols)->Unit(benchmark::kMicrosecond);

void decodeRaster(benchmark::State &state)
{
    const QByteArray input = rasterHeavyStream();
    if (EscPosDecoder::decode(input)->rasters().size() != 1)
        state.SkipWithError("the picture was not taken");
    for (auto _ : state)
        benchmark::DoNotOptimize(EscPosDecoder::decode(input));
    state.SetBytesProcessed(state.iterations() * input.size());
}
BENCHMARK(decodeRaster)->Unit(benchmark::kMillisecond);

void hexDump20MB(benchmark::State &state)
{
    const QByteArray input(20 * 1024 * 1024, '\x1b');
    for (auto _ : state)
        benchmark::DoNotOptimize(EscPosDecoder::hexDump(input));
}
BENCHMARK(hexDump20MB)->Unit(benchmark::kMicrosecond);

void bridgeDecode10k(benchmark::State &state)
{
    nlohmann::json content = nlohmann::json::array();
    const char *kinds[] = {"text", "row", "feed", "divider", "qr", "barcode", "image", "cut", "title", "text"};
    for (int i = 0; i < 10000; ++i) {
        content.push_back({{"type", kinds[i % 10]},
                           {"text", "Mehsul " + std::to_string(i)},
                           {"left", "Cay"},
                           {"right", 1.5 + i},
                           {"data", "CHK-" + std::to_string(i)},
                           {"bold", i % 2 == 0},
                           {"size", i % 3},
                           {"align", "center"}});
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(BridgeDecoder::decode(content));
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(bridgeDecode10k)->Unit(benchmark::kMillisecond);

// One bridge request's body read whole, as each POST /print is: the
// 20-item receipt of the bridge benchmarks.
void bridgeReadRequest(benchmark::State &state)
{
    const QByteArray body = QByteArray::fromStdString(bridgeReceiptBody());
    for (auto _ : state)
        benchmark::DoNotOptimize(BridgeDecoder::readRequest(body));
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(bridgeReadRequest)->Unit(benchmark::kMicrosecond);

// What each LAN print of the sample ticket costs between its last byte and
// its entry's JSON: decoding (0), the hex dump (1), the entry's JSON (2).
void samplePrintSteps(benchmark::State &state)
{
    const QByteArray sample = sampleTicketBytes(1, QTime(12, 0, 0));
    const TicketPtr ticket = EscPosDecoder::decode(sample);
    const auto entry = [&](qint64 seq) {
        return PrintJob(JobTime(std::chrono::microseconds(1797353113000042)), 1, QStringLiteral("Kassa printeri"),
                        PrinterType::lan, true, std::nullopt, sample.size(), ticket, sample.left(hexDumpBytes))
            .recorded(seq, ticket, sample);
    };
    const PrintJob jobs[2] = {entry(1), entry(2)};
    int turn = 0;
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0: benchmark::DoNotOptimize(EscPosDecoder::decode(sample)); break;
        case 1: benchmark::DoNotOptimize(EscPosDecoder::hexDump(sample)); break;
        default: benchmark::DoNotOptimize(jobJson(jobs[turn++ & 1])); break;
        }
    }
}
BENCHMARK(samplePrintSteps)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// A large entry's line made in pieces, as the headless mode writes it, into
// a sink that takes each piece: 0 the 1 MiB text print, 1 a 2 MiB picture.
void largeEntryInPieces(benchmark::State &state)
{
    const QByteArray print = state.range(0) == 0 ? textHeavyStream() : rasterHeavyStream();
    const TicketPtr ticket = EscPosDecoder::decode(print);
    const PrintJob job = PrintJob(JobTime(std::chrono::microseconds(1797353113000042)), 1,
                                  QStringLiteral("Kassa printeri"), PrinterType::lan, true, std::nullopt, print.size(),
                                  ticket, print.left(hexDumpBytes))
                             .recorded(1, ticket, print);
    size_t bytes = 0;
    for (auto _ : state) {
        JsonWriter out(
            [&bytes](std::string_view piece) {
                bytes += piece.size();
                benchmark::DoNotOptimize(piece.data());
                return true;
            },
            size_t(64) << 10);
        writeJob(out, job, false);
        out.finish();
    }
    state.SetBytesProcessed(qint64(bytes));
    state.counters["line_over_print"] = double(bytes) / double(state.iterations()) / double(print.size());
}
BENCHMARK(largeEntryInPieces)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
