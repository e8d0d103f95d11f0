#include "model/ticket_json.h"

#include <QDateTime>

#include <cstdio>

namespace {

void writeSpan(JsonWriter &out, const TextSpan &span)
{
    out.beginObject();
    out.key("text").value(span.text);
    out.key("bold").value(span.bold);
    out.key("underline").value(span.underline);
    out.key("inverted").value(span.inverted);
    out.key("widthScale").value(span.widthScale);
    out.key("heightScale").value(span.heightScale);
    out.key("font").value(std::string_view(&span.font, 1));
    if (span.colour != 1)
        out.key("colour").value(qint64(span.colour));
    if (span.rotated)
        out.key("rotated").value(true);
    if (span.upperline)
        out.key("upperline").value(true);
    out.endObject();
}

void writeLine(JsonWriter &out, const DecodedLine &line)
{
    static constexpr std::string_view aligns[] = {"left", "center", "right"};
    out.beginObject();
    out.key("text").value(line.utf8Text());
    out.key("align").value(aligns[line.alignNumber()]);
    out.key("bold").value(line.bold());
    out.key("widthScale").value(line.widthScale());
    out.key("heightScale").value(line.heightScale());
    out.key("underline").value(line.underline());
    out.key("inverted").value(line.inverted());
    // Only the faithful decoding sets these; the basic lines keep their shape.
    if (const char font = line.font(); font != 'A')
        out.key("font").value(std::string_view(&font, 1));
    if (line.colour() != 1)
        out.key("colour").value(qint64(line.colour()));
    if (line.rotated())
        out.key("rotated").value(true);
    if (line.upperline())
        out.key("upperline").value(true);
    if (line.hasSpans()) {
        out.key("spans").beginArray();
        for (const TextSpan &span : line.spans())
            writeSpan(out, span);
        out.endArray();
    }
    out.endObject();
}

} // namespace

void writeTicket(JsonWriter &out, const DecodedTicket &ticket)
{
    out.beginObject().key("lines").beginArray();
    for (const DecodedLine &line : ticket.lines()) {
        writeLine(out, line);
        if (!out.ok())
            return;
    }
    out.endArray();
    out.key("cut").value(ticket.cut());
    out.key("notes").beginArray();
    for (const QString &note : ticket.notes())
        out.value(note);
    out.endArray();
    out.key("rasters").beginArray();
    for (const RasterImage &raster : ticket.rasters()) {
        out.beginObject();
        out.key("width").value(raster.width());
        out.key("height").value(raster.height());
        out.key("data").base64(raster.data());
        if (raster.placed()) {
            out.key("line").value(raster.line());
            out.key("align").value(raster.align());
        }
        out.endObject();
    }
    out.endArray().endObject();
}

std::string ticketJson(const DecodedTicket &ticket)
{
    JsonWriter out;
    writeTicket(out, ticket);
    return out.take();
}

void writePrinter(JsonWriter &out, const FakePrinter &printer)
{
    out.beginObject();
    out.key("id").value(printer.id);
    out.key("type").value(toText(printer.type));
    out.key("label").value(printer.label);
    out.key("paperMm").value(printer.paperMm);
    out.key("host").value(printer.host);
    out.key("port").value(printer.port);
    out.key("target").value(printer.posTarget());
    out.key("address").value(printer.address());
    out.key("mode").value(toText(printer.mode));
    out.key("ticketCount").value(printer.ticketCount);
    // USB printers have no profile and no state of their own.
    if (printer.type == PrinterType::lan) {
        out.key("profile").value(toText(printer.profile));
        out.key("emulation").value(toText(printer.emulation));
        out.key("paper").value(toText(printer.paper));
        out.key("cover").value(toText(printer.cover));
        out.key("drawer").value(toText(printer.drawer));
        out.key("codePage").value(printer.codePage);
        out.key("statusRequests").value(printer.statusRequests);
        out.key("receiveBuffer").value(printer.receiveBuffer);
        out.key("heldBytes").value(printer.heldBytes);
    }
    out.endObject();
}

std::string printerJson(const FakePrinter &printer)
{
    JsonWriter out;
    writePrinter(out, printer);
    return out.take();
}

void writeJob(JsonWriter &out, const PrintJob &job, bool withRaw)
{
    out.beginObject();
    out.key("seq").value(job.seq());
    out.key("time").value(isoTime(job.time()));
    out.key("printerId").value(job.printerId());
    out.key("printerLabel").value(job.printerLabel());
    out.key("printerType").value(toText(job.printerType()));
    out.key("ok").value(job.ok());
    out.key("note");
    if (job.note())
        out.value(*job.note());
    else
        out.null();
    out.key("byteCount").value(job.byteCount());
    out.key("firstLine").value(job.firstLine());
    out.key("ticket");
    writeTicket(out, *job.ticket());
    if (!out.ok())
        return;
    out.key("hex").value(job.hex());
    if (withRaw)
        out.key("raw").base64(job.raw());
    out.endObject();
}

std::string jobJson(const PrintJob &job, bool withRaw)
{
    JsonWriter out;
    writeJob(out, job, withRaw);
    return out.take();
}

size_t jobJsonSize(const PrintJob &job, bool withRaw)
{
    // Texts counted a byte a character, as receipts are mostly ASCII; the
    // first line is in the entry twice, and a line's members take about 110.
    const DecodedTicket &ticket = *job.ticket();
    size_t expected = 400 + 75 * size_t(job.hexHead().size() / 16 + 1) + 110 * size_t(ticket.lines().size());
    for (const DecodedLine &line : ticket.lines())
        expected += size_t(line.utf8Text().size());
    if (!ticket.lines().isEmpty())
        expected += size_t(ticket.lines().first().utf8Text().size());
    for (const QString &note : ticket.notes())
        expected += size_t(note.size()) + 4;
    for (const RasterImage &raster : ticket.rasters())
        expected += size_t(raster.data().size() + 2) / 3 * 4 + 64;
    if (withRaw)
        expected += size_t(job.raw().size() + 2) / 3 * 4 + 10;
    return expected;
}

std::string isoTime(JobTime time)
{
    constexpr qint64 perSecond = 1000000;
    const qint64 micros = time.time_since_epoch().count();
    // Floor division, so times before 1970 keep a positive fraction.
    const qint64 seconds = micros / perSecond - (micros % perSecond < 0 ? 1 : 0);
    const qint64 fraction = micros - seconds * perSecond;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
    const QDate date = local.date();
    const QTime clock = local.time();
    const int offset = local.offsetFromUtc();
    const int offsetMinutes = std::abs(offset) / 60;
    // Written by number: QDateTime::toString() parses its format each time.
    char text[48];
    const int size = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06lld%c%02d:%02d", date.year(),
                                   date.month(), date.day(), clock.hour(), clock.minute(), clock.second(),
                                   static_cast<long long>(fraction), offset < 0 ? '-' : '+', offsetMinutes / 60,
                                   offsetMinutes % 60);
    return std::string(text, size_t(std::max(size, 0)));
}
